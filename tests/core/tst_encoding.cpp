// How a file's bytes become a document's text and go back: the detection
// rule, the lossless fallback, and refusals on the way out.
#include "codec.h"
#include "encoding.h"
#include "testing.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

Q_DECLARE_METATYPE(Encoding)

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray qb(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }
std::string sb(const QByteArray& b) { return std::string(b.constData(), std::size_t(b.size())); }

// UTF-16 bytes of a UTF-8 literal, with its BOM.
QByteArray utf16(const char* utf8, bool bigEndian) { return utf16File(QString::fromUtf8(utf8), bigEndian); }

// The GB18030 bytes of a UTF-8 literal.
QByteArray gb(const char* utf8) { return qb(codec::fromUtf8(utf8)); }

// The Big5 bytes of a UTF-8 literal, by the toolkit's own converter.
QByteArray inBig5(const char* utf8)
{
    QStringEncoder e("Big5");
    Q_ASSERT(e.isValid());
    QByteArray b = e.encode(QString::fromUtf8(utf8));
    Q_ASSERT(!e.hasError());
    return b;
}

}  // namespace

class TestEncoding : public QObject {
    Q_OBJECT
private slots:
    void detection_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<bool>("bom");
        QTest::addColumn<QByteArray>("text");  // the document's text as GB18030

        const auto gbRow = [](const char* name, const QByteArray& file) {
            QTest::newRow(name) << file << Encoding::Gb18030 << false << file;
        };
        gbRow("empty", "");
        gbRow("ASCII", "plain\r\ntext\n");
        gbRow("GB18030 Chinese", "\xD6\xD0\xCE\xC4\r\n");
        gbRow("UTF-8 with a stray byte", "\xE4\xB8\xAD\xFF");
        gbRow("UTF-8 cut inside a character", "\xE4\xB8\xAD\xE6\x96");
        gbRow("overlong UTF-8", "\xC0\xAF\xE4\xB8\xAD");
        gbRow("UTF-8 surrogate", "\xED\xA0\x80\xE4\xB8\xAD");
        gbRow("UTF-16 odd length", QByteArray("\xFF\xFE\x2D\x4E\x41", 5));
        gbRow("UTF-16 lone high surrogate", QByteArray("\xFF\xFE\x3D\xD8\x41\x00", 6));
        gbRow("UTF-16 lone low surrogate", QByteArray("\xFE\xFF\xDE\x00", 4));
        gbRow("UTF-8 BOM then a stray byte", "\xEF\xBB\xBF\x61\xFF");

        QTest::newRow("UTF-8") << QByteArray("\xE4\xB8\xAD\xE6\x96\x87\n") << Encoding::Utf8 << false << gb("中文\n");
        QTest::newRow("UTF-8 of a code point kept as raw bytes")
            << QByteArray("\xEF\x9E\xA5\xE4\xB8\xAD") << Encoding::Utf8 << false << QByteArray("\xEF\x9E\xA5\xD6\xD0");
        QTest::newRow("UTF-8 four-byte") << QByteArray("a\xF0\x9F\x98\x80") << Encoding::Utf8 << false << gb("a😀");
        QTest::newRow("UTF-8 with a zero byte") << QByteArray("\xE4\xB8\xAD\0x", 5) << Encoding::Utf8 << false
                                                << QByteArray("\xD6\xD0\0x", 4);
        QTest::newRow("UTF-8 BOM, ASCII") << QByteArray("\xEF\xBB\xBF" "ab") << Encoding::Utf8 << true
                                          << QByteArray("ab");
        QTest::newRow("UTF-8 BOM only") << QByteArray("\xEF\xBB\xBF") << Encoding::Utf8 << true << QByteArray();
        QTest::newRow("UTF-16 LE") << utf16("中a\r\n😀", false) << Encoding::Utf16Le << true << gb("中a\r\n😀");
        QTest::newRow("UTF-16 BE") << utf16("中a\n", true) << Encoding::Utf16Be << true << gb("中a\n");
        QTest::newRow("UTF-16 BOM only") << QByteArray("\xFF\xFE") << Encoding::Utf16Le << true << QByteArray();
        QTest::newRow("Big5, two characters") << QByteArray("\xA7\x41\xA6\x6E") << Encoding::Big5 << false
                                               << gb("你好");
        QTest::newRow("Big5 with CR LF and Latin") << inBig5("軟體 v2.0\r\n資訊，滑鼠。\r\n") << Encoding::Big5 << false
                                                    << gb("軟體 v2.0\r\n資訊，滑鼠。\r\n");
        gbRow("GB18030 read equally well as Big5", "\xBA\xC3\xB5\xC4");  // 好的, Big5 has both pairs
        gbRow("Big5 pair with a trail byte Big5 lacks", "\xA7\x41\xA6\x80");
        gbRow("Big5 user-defined pair", "\xFA\x40\xA7\x41");
    }
    void detection()
    {
        QFETCH(QByteArray, file);
        QFETCH(Encoding, encoding);
        QFETCH(bool, bom);
        QFETCH(QByteArray, text);
        const DecodedFile d = decodeFile(sb(file));
        QCOMPARE(d.form.encoding, encoding);
        QCOMPARE(d.form.bom, bom);
        QCOMPARE(d.page, codePageOf(d.form));
        QCOMPARE(qb(codec::convert(d.text, d.page, CodePage::Gb18030)), text);
        // A UTF-8 file's text is its bytes after the BOM.
        if (encoding == Encoding::Utf8)
            QCOMPARE(qb(d.text), file.mid(bom ? 3 : 0));
        // Written back unchanged in the form it was taken in.
        const EncodedFile back = encodeFile(d.text, d.form, d.page);
        QVERIFY(back.ok);
        QCOMPARE(qb(back.bytes), file);
    }

    // A text with bytes that are no character cannot be written in a
    // Unicode form: the first line holding one is named.
    void refusal_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<long>("badLine");
        QTest::addColumn<uint>("missing");  // the character the form lacks
        QTest::newRow("UTF-8, line 1") << QByteArray("\xFF") << Encoding::Utf8 << 1L << 0u;
        QTest::newRow("UTF-8, line 3") << QByteArray("a\r\n\xD6\xD0\nb\x80") << Encoding::Utf8 << 3L << 0u;
        QTest::newRow("UTF-16, cut character") << QByteArray("ok\n\xD6") << Encoding::Utf16Le << 2L << 0u;
        QTest::newRow("zero byte is a character") << QByteArray("a\0b", 3) << Encoding::Utf16Be << 0L << 0u;
        QTest::newRow("Big5, a simplified character") << gb("軟體\r\n软件") << Encoding::Big5 << 2L << 0x8F6Fu;
        QTest::newRow("Big5, beyond the first plane") << gb("a\n\nb😀") << Encoding::Big5 << 3L << 0x1F600u;
        QTest::newRow("Big5, a byte that is no character") << QByteArray("\xA7\x41\n\xFF") << Encoding::Big5 << 2L
                                                            << 0u;
        QTest::newRow("Big5 takes a zero byte") << QByteArray("\xC4\xE3\0b", 4) << Encoding::Big5 << 0L << 0u;
    }
    void refusal()
    {
        QFETCH(QByteArray, text);
        QFETCH(Encoding, encoding);
        QFETCH(long, badLine);
        QFETCH(uint, missing);
        const bool bom = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
        const EncodedFile e = encodeFile(sb(text), {encoding, bom});
        QCOMPARE(e.ok, badLine == 0);
        QCOMPARE(e.badLine, badLine);
        QCOMPARE(uint(e.missing), missing);
        // GB18030 takes every byte.
        QVERIFY(encodeFile(sb(text), {}).ok);
    }

    // Every byte string comes back as it was, whatever form it is taken in.
    void everyBytesRoundTrip()
    {
        std::uint32_t state = 12345;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 24;
        };
        const char* prefixes[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
        for (int i = 0; i < 20000; ++i) {
            std::string b = prefixes[i % 4];
            const int n = int(next() % 12);
            for (int k = 0; k < n; ++k) {
                if (i % 7 == 0) {  // Big5's frequent pairs, now and then another byte
                    b += char(next() % 8 ? 0xA4 + next() % 0x23 : next());
                    b += char(next() % 2 ? 0x40 + next() % 0x3F : 0xA1 + next() % 0x5E);
                    continue;
                }
                b += char(i % 3 == 0 ? next() : (next() % 2 ? 0xE4 + next() % 3 : 0x80 + next() % 64));
            }
            const DecodedFile d = decodeFile(b);
            const EncodedFile back = encodeFile(d.text, d.form, d.page);
            QVERIFY(back.ok);
            QCOMPARE(qb(back.bytes), qb(b));
        }
    }

    // Reading a file again in an encoding the user names: taken only when
    // that form writes the bytes back unchanged.
    void readAs_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("bom");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("GB18030 takes anything") << QByteArray("\xE4\xB8\xAD\xFF") << Encoding::Gb18030 << true << false
                                                << QByteArray("\xE4\xB8\xAD\xFF");
        QTest::newRow("GBK bytes as UTF-8") << QByteArray("\xD6\xD0") << Encoding::Utf8 << false << false << QByteArray();
        QTest::newRow("ASCII as UTF-8") << QByteArray("ab") << Encoding::Utf8 << true << false << QByteArray("ab");
        QTest::newRow("UTF-16 LE without BOM") << QByteArray("\x2D\x4E\x61\x00", 4) << Encoding::Utf16Le << true
                                               << false << gb("中a");
        QTest::newRow("UTF-16 BE with BOM") << QByteArray("\xFE\xFF\x4E\x2D", 4) << Encoding::Utf16Be << true << true
                                            << gb("中");
        QTest::newRow("odd length as UTF-16") << QByteArray("abc") << Encoding::Utf16Be << false << false
                                              << QByteArray();
        QTest::newRow("GB18030 read as Big5") << gb("中文") << Encoding::Big5 << true << false
                                             << gb("笢恅");  // other characters, the same bytes
        QTest::newRow("a Big5 pair cut at the end") << QByteArray("\xA4\xA4\xA4") << Encoding::Big5 << false << false
                                           << QByteArray();
    }
    void readAs()
    {
        QFETCH(QByteArray, file);
        QFETCH(Encoding, encoding);
        QFETCH(bool, ok);
        QFETCH(bool, bom);
        QFETCH(QByteArray, text);
        const ReadAs r = decodeAs(sb(file), encoding);
        QCOMPARE(r.ok, ok);
        if (!ok)
            return;
        QCOMPARE(r.file.form.encoding, encoding);
        QCOMPARE(r.file.form.bom, bom);
        QCOMPARE(qb(codec::convert(r.file.text, r.file.page, CodePage::Gb18030)), text);
        QCOMPARE(qb(encodeFile(r.file.text, r.file.form, r.file.page).bytes), file);
    }

    // Every code point in one UTF-8 file opens as UTF-8 and writes back the
    // same bytes, those the editor keeps as raw bytes (and shows boxed) too.
    void everyCodePointThroughUtf8()
    {
        const auto utf8 = [](char32_t cp) { return QString::fromUcs4(&cp, 1).toUtf8(); };
        QByteArray all;
        for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            all += utf8(cp);
        }
        const DecodedFile d = decodeFile(sb(all));
        QCOMPARE(d.form.encoding, Encoding::Utf8);
        QCOMPARE(d.strayBytes, std::size_t(0));
        const EncodedFile back = encodeFile(d.text, d.form, d.page);
        QVERIFY(back.ok);
        QVERIFY(qb(back.bytes) == all);
    }

    // A UTF-8 file with a few bytes that are no UTF-8 opens as UTF-8 with
    // them kept; a file with more (one for fewer than 16 characters of
    // UTF-8), or GB18030 text, does not.
    void utf8WithStrayBytes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<int>("stray");
        const QByteArray sixteen = QString(16, QChar(0x4E2D)).toUtf8();
        const QByteArray gbParagraph = qb(codec::fromUtf8(QString::fromUtf8("我们这个软件的使用者，大多数是在大陆工作的人。").repeated(50).toStdString()));
        QTest::newRow("16 characters and a stray byte") << sixteen + "\xFF" << true << 1;
        QTest::newRow("15 characters and a stray byte") << sixteen.mid(3) + "\xFF" << false << 0;
        QTest::newRow("a Latin-1 word in UTF-8 text") << "caf\xE9 " + sixteen.repeated(2) << true << 1;
        QTest::newRow("two stray bytes among 32") << "\xE9t\xE9 " + sixteen.repeated(2) << true << 2;
        QTest::newRow("a stray byte first") << "\xFF" + sixteen << true << 1;
        QTest::newRow("GB18030 Chinese") << gbParagraph << false << 0;
        QTest::newRow("GB18030 after 64 KB of ASCII") << QByteArray(70000, 'a') + gbParagraph << false << 0;
        QTest::newRow("a stray byte after 64 KB of UTF-8")
            << QString(30000, QChar(0x4E2D)).toUtf8() + "\x80" + sixteen << true << 1;
    }
    void utf8WithStrayBytes()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, utf8);
        QFETCH(int, stray);
        const DecodedFile d = decodeFile(sb(file));
        QCOMPARE(d.form.encoding, utf8 ? Encoding::Utf8 : Encoding::Gb18030);
        QCOMPARE(d.strayBytes, std::size_t(stray));
        // The text is the bytes, and they are written back as they are.
        QCOMPARE(qb(d.text), file);
        const EncodedFile back = encodeFile(d.text, d.form, d.page);
        QVERIFY(back.ok);
        QVERIFY(qb(back.bytes) == file);
        // Read as UTF-8 on request by the same rule.
        QCOMPARE(decodeAs(sb(file), Encoding::Utf8).ok, utf8);
    }

    // Text held in one code page written in a form of the other.
    void acrossCodePages_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("page");  // CodePage
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("file");
        const int gbPage = int(CodePage::Gb18030), utf8Page = int(CodePage::Utf8);
        QTest::newRow("UTF-8 text as GB18030") << QByteArray("\xE4\xB8\xAD" "a\r\n") << utf8Page << Encoding::Gb18030
                                               << true << QByteArray("\xD6\xD0" "a\r\n");
        QTest::newRow("UTF-8 stray byte kept in GB18030") << QByteArray("a\xFF") << utf8Page << Encoding::Gb18030
                                                          << true << QByteArray("a\xFF");
        QTest::newRow("UTF-8 text as UTF-16") << QByteArray("\xE4\xB8\xAD") << utf8Page << Encoding::Utf16Le << true
                                              << QByteArray("\xFF\xFE\x2D\x4E", 4);
        QTest::newRow("UTF-8 stray byte refused in UTF-16") << QByteArray("a\n\xFF") << utf8Page << Encoding::Utf16Le
                                                            << false << QByteArray();
        QTest::newRow("UTF-8 text as Big5") << QByteArray("\xE4\xBD\xA0") << utf8Page << Encoding::Big5 << true
                                            << QByteArray("\xA7\x41");
        QTest::newRow("GB18030 text as UTF-8") << QByteArray("\xD6\xD0") << gbPage << Encoding::Utf8 << true
                                               << QByteArray("\xE4\xB8\xAD");
    }
    void acrossCodePages()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, page);
        QFETCH(Encoding, encoding);
        QFETCH(bool, ok);
        QFETCH(QByteArray, file);
        const bool bom = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
        const EncodedFile e = encodeFile(sb(text), {encoding, bom}, CodePage(page));
        QCOMPARE(e.ok, ok);
        if (ok)
            QCOMPARE(qb(e.bytes), file);
    }

    void formNames()
    {
        QCOMPARE(formName({}), std::string("GB18030"));
        QCOMPARE(formName({Encoding::Utf8, false}), std::string("UTF-8"));
        QCOMPARE(formName({Encoding::Utf8, true}), std::string("UTF-8 BOM"));
        QCOMPARE(formName({Encoding::Utf16Le, true}), std::string("UTF-16 LE"));
        QCOMPARE(formName({Encoding::Utf16Be, true}), std::string("UTF-16 BE"));
        QCOMPARE(formName({Encoding::Big5, false}), std::string("Big5"));
    }

    // The same Chinese text in each form is taken in its own form: Big5
    // against GB18030 and UTF-8, short and long, Simplified and Traditional
    // (GB18030 holds Traditional characters too, at places Big5 reads as
    // rare ones).
    void big5AgainstOtherForms_data()
    {
        QTest::addColumn<QString>("content");
        const QString paragraph = QString::fromUtf8(
            "我們這個軟體的使用者，大多數是在臺灣和香港工作的人。他們每天都要處理很多文件，"
            "有的是從大陸寄來的，有的是自己寫的。這些文件以前常常用 Big5 存檔，"
            "打開時如果選錯了編碼，看到的就是一堆亂碼。\n");
        QTest::newRow("one word") << u"資訊"_s;
        QTest::newRow("a sentence with Latin") << u"請用滑鼠按下 OK 鍵。"_s;
        QTest::newRow("a paragraph") << paragraph;
        QTest::newRow("a long text") << paragraph.repeated(200);
    }
    void big5AgainstOtherForms()
    {
        QFETCH(QString, content);
        const QByteArray utf8 = content.toUtf8();
        const QByteArray asBig5 = inBig5(utf8.constData());
        const QByteArray asGb = qb(codec::fromUtf8(sb(utf8)));

        const DecodedFile b = decodeFile(sb(asBig5));
        QCOMPARE(b.form.encoding, Encoding::Big5);
        QCOMPARE(qb(b.text), asGb);
        QCOMPARE(qb(encodeFile(b.text, b.form).bytes), asBig5);
        QCOMPARE(decodeFile(sb(asGb)).form.encoding, Encoding::Gb18030);
        QCOMPARE(decodeFile(sb(utf8)).form.encoding, Encoding::Utf8);
    }

    // Every Big5 pair, alone and after a Latin letter: taken only as the
    // character the toolkit's own converter reads, and then written back as
    // the same bytes.
    void everyBig5Pair()
    {
        int taken = 0;
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const QByteArray pair = QByteArray("a") + char(lead) + char(trail);
                const ReadAs r = decodeAs(sb(pair), Encoding::Big5);
                if (!r.ok)
                    continue;
                ++taken;
                QStringDecoder toolkit("Big5");
                const QString chars = toolkit.decode(pair);
                QVERIFY2(!toolkit.hasError(), pair.toHex().constData());
                QCOMPARE(qb(r.file.text), qb(codec::fromUtf8(sb(chars.toUtf8()))));
                const EncodedFile back = encodeFile(r.file.text, r.file.form);
                QVERIFY(back.ok);
                QCOMPARE(qb(back.bytes), pair);
            }
        // Big5's 13,000-odd characters and symbols at least.
        QVERIFY2(taken > 13000, QByteArray::number(taken).constData());
    }

    // Simplified text in GB18030, the program's everyday file, never turns
    // into Big5, however its characters fall.
    void simplifiedStaysGb18030_data()
    {
        QTest::addColumn<QString>("content");
        QTest::newRow("one word") << u"信息"_s;
        QTest::newRow("frequent characters Big5 also has at those bytes") << u"好的"_s;
        QTest::newRow("a sentence") << u"我们这个软件的用户，大多数在大陆工作。"_s;
        QTest::newRow("punctuation and full-width forms") << u"（一）、“二”；ＡＢＣ！"_s;
    }
    void simplifiedStaysGb18030()
    {
        QFETCH(QString, content);
        QCOMPARE(decodeFile(codec::fromUtf8(sb(content.toUtf8()))).form.encoding, Encoding::Gb18030);
    }
};

QTEST_APPLESS_MAIN(TestEncoding)
#include "tst_encoding.moc"
