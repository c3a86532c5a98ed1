// How a file's bytes become a document's text and go back: the detection
// rule, the lossless fallback, and refusals on the way out.
#include "codec.h"
#include "encoding.h"
#include "testing.h"

#include <QTest>

Q_DECLARE_METATYPE(Encoding)

namespace {

QByteArray qb(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }
std::string sb(const QByteArray& b) { return std::string(b.constData(), std::size_t(b.size())); }

// UTF-16 bytes of a UTF-8 literal, with its BOM.
QByteArray utf16(const char* utf8, bool bigEndian) { return utf16File(QString::fromUtf8(utf8), bigEndian); }

// The GB18030 bytes of a UTF-8 literal.
QByteArray gb(const char* utf8) { return qb(codec::fromUtf8(utf8)); }

}  // namespace

class TestEncoding : public QObject {
    Q_OBJECT
private slots:
    void detection_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<bool>("bom");
        QTest::addColumn<QByteArray>("text");  // the document's GB18030 bytes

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
        gbRow("UTF-8 of a code point kept as raw bytes", "\xEF\x9E\xA5\xE4\xB8\xAD");
        gbRow("UTF-16 odd length", QByteArray("\xFF\xFE\x2D\x4E\x41", 5));
        gbRow("UTF-16 lone high surrogate", QByteArray("\xFF\xFE\x3D\xD8\x41\x00", 6));
        gbRow("UTF-16 lone low surrogate", QByteArray("\xFE\xFF\xDE\x00", 4));
        gbRow("UTF-8 BOM then a stray byte", "\xEF\xBB\xBF\x61\xFF");

        QTest::newRow("UTF-8") << QByteArray("\xE4\xB8\xAD\xE6\x96\x87\n") << Encoding::Utf8 << false << gb("中文\n");
        QTest::newRow("UTF-8 four-byte") << QByteArray("a\xF0\x9F\x98\x80") << Encoding::Utf8 << false << gb("a😀");
        QTest::newRow("UTF-8 with a zero byte") << QByteArray("\xE4\xB8\xAD\0x", 5) << Encoding::Utf8 << false
                                                << QByteArray("\xD6\xD0\0x", 4);
        QTest::newRow("UTF-8 BOM, ASCII") << QByteArray("\xEF\xBB\xBF" "ab") << Encoding::Utf8 << true
                                          << QByteArray("ab");
        QTest::newRow("UTF-8 BOM only") << QByteArray("\xEF\xBB\xBF") << Encoding::Utf8 << true << QByteArray();
        QTest::newRow("UTF-16 LE") << utf16("中a\r\n😀", false) << Encoding::Utf16Le << true << gb("中a\r\n😀");
        QTest::newRow("UTF-16 BE") << utf16("中a\n", true) << Encoding::Utf16Be << true << gb("中a\n");
        QTest::newRow("UTF-16 BOM only") << QByteArray("\xFF\xFE") << Encoding::Utf16Le << true << QByteArray();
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
        QCOMPARE(qb(d.text), text);
        // Written back unchanged in the form it was taken in.
        const EncodedFile back = encodeFile(d.text, d.form);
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
        QTest::newRow("UTF-8, line 1") << QByteArray("\xFF") << Encoding::Utf8 << 1L;
        QTest::newRow("UTF-8, line 3") << QByteArray("a\r\n\xD6\xD0\nb\x80") << Encoding::Utf8 << 3L;
        QTest::newRow("UTF-16, cut character") << QByteArray("ok\n\xD6") << Encoding::Utf16Le << 2L;
        QTest::newRow("zero byte is a character") << QByteArray("a\0b", 3) << Encoding::Utf16Be << 0L;
    }
    void refusal()
    {
        QFETCH(QByteArray, text);
        QFETCH(Encoding, encoding);
        QFETCH(long, badLine);
        const EncodedFile e = encodeFile(sb(text), {encoding, encoding != Encoding::Utf8});
        QCOMPARE(e.ok, badLine == 0);
        QCOMPARE(e.badLine, badLine);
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
            for (int k = 0; k < n; ++k)
                b += char(i % 3 == 0 ? next() : (next() % 2 ? 0xE4 + next() % 3 : 0x80 + next() % 64));
            const DecodedFile d = decodeFile(b);
            const EncodedFile back = encodeFile(d.text, d.form);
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
        QCOMPARE(qb(r.file.text), text);
        QCOMPARE(qb(encodeFile(r.file.text, r.file.form).bytes), file);
    }

    // Every code point the editor keeps as a character, in one UTF-8 file,
    // opens as UTF-8 and writes back the same bytes (UTF-8 is not written
    // back to be compared when opened, so this is what proves it); each one
    // it keeps as raw bytes sends the file to GB18030 instead.
    void everyCodePointThroughUtf8()
    {
        const auto utf8 = [](char32_t cp) { return QString::fromUcs4(&cp, 1).toUtf8(); };
        const auto keptAsBytes = [](char32_t cp) {
            return (cp >= 0xF700 && cp <= 0xF7FF) || cp == 0x2028 || cp == 0x2029 || cp == 0xFDD0 || cp == 0xFDD1
                || cp == 0xFFFC;
        };
        QByteArray all;
        for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            if (keptAsBytes(cp)) {
                const QByteArray one = "a" + utf8(cp);
                QCOMPARE(decodeFile(sb(one)).form.encoding, Encoding::Gb18030);
                continue;
            }
            all += utf8(cp);
        }
        const DecodedFile d = decodeFile(sb(all));
        QCOMPARE(d.form.encoding, Encoding::Utf8);
        const EncodedFile back = encodeFile(d.text, d.form);
        QVERIFY(back.ok);
        QVERIFY(qb(back.bytes) == all);
    }

    void formNames()
    {
        QCOMPARE(formName({}), std::string("GB18030"));
        QCOMPARE(formName({Encoding::Utf8, false}), std::string("UTF-8"));
        QCOMPARE(formName({Encoding::Utf8, true}), std::string("UTF-8 BOM"));
        QCOMPARE(formName({Encoding::Utf16Le, true}), std::string("UTF-16 LE"));
        QCOMPARE(formName({Encoding::Utf16Be, true}), std::string("UTF-16 BE"));
    }
};

QTEST_APPLESS_MAIN(TestEncoding)
#include "tst_encoding.moc"
