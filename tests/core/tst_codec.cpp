// The GB18030 codec: a pinned mapping and the lossless round trip.
#include <QtTest>
#include <QStringDecoder>

#include <random>

#include "codec.h"
#include "testing.h"

namespace {

// Builds a QString one UTF-16 unit at a time, so that expected text can be written as raw units,
// surrogates and private-use values included, with no literal to read them from.
QString U(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s += QChar(u);
    return s;
}
// Builds a QString with the same unit count from a char16_t buffer, so codec output can go
// straight into QCOMPARE against QString columns.
QString S(const std::u16string& s) { return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size())); }
// A view over the QString's own UTF-16 storage; it holds nothing itself, so it is good only while
// that QString lives unchanged.
std::u16string_view V16(const QString& s) { return std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())); }

// With editor line breaks and CR LF written back, a lone LF comes back as CR LF.
QByteArray lfToCrLf(const QByteArray& b)
{
    QByteArray out;
    // Only an LF with no CR just before it gains one: "\n\r\n" comes out as "\r\n\r\n", because at
    // the first byte i is 0 and a CR is added, while the last LF already follows a CR. A lone CR
    // is copied as it is.
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (b[i] == '\n' && (i == 0 || b[i - 1] != '\r'))
            out += '\r';
        out += b[i];
    }
    return out;
}

// Byte strings full of what trips codecs: lead bytes in odd places, line
// breaks, zero bytes, valid and almost valid two- and four-byte sequences.
QByteArray randomBytes(std::mt19937& rng)
{
    QByteArray b;
    // Between zero and 39 pieces, so empty input is among the cases.
    const int pieces = int(rng() % 40);
    for (int i = 0; i < pieces; ++i) {
        switch (rng() % 12) {
        case 0: b += char(rng() % 256); break;
        // Leads run from 0x81 to 0xFE.
        case 1: b += char(0x81 + rng() % 126); break;              // lead byte alone
        // The trail runs from 0x40 to 0xFE, so 0x7F, which takes no part in a pair, comes up too.
        case 2: b += char(0x81 + rng() % 126); b += char(0x40 + rng() % 191); break;  // two-byte
        case 3: {                                                   // four-byte, BMP or beyond
            const bool high = rng() % 2;
            // Leads 0x81 to 0x84, or 0x90 to 0xE3; with 0xE3 the sequence can pass U+10FFFF, which
            // the golden rows below expect to come back byte by byte.
            b += char((high ? 0x90 : 0x81) + rng() % (high ? 0x54 : 4));
            b += char(0x30 + rng() % 10);
            b += char(0x81 + rng() % 126);
            b += char(0x30 + rng() % 10);
            break;
        }
        case 4: b += "\r\n"; break;
        case 5: b += '\r'; break;
        case 6: b += '\n'; break;
        case 7: b += '\0'; break;
        // Two bytes that, as the golden rows show, start no character.
        case 8: b += char(rng() % 2 ? 0x80 : 0xFF); break;
        case 9: b += B("\x81\x36\xA6\x35"); break;  // U+2028
        case 10: b += B("\xD6\xD0\xCE\xC4"); break;  // 中文
        // Printable ASCII from 0x20 to 0x7E.
        default: b += char(0x20 + rng() % 0x5F); break;
        }
    }
    return b;
}

}  // namespace

class TestCodec : public QObject {
    Q_OBJECT

private slots:
    void decodeGolden_data();
    void decodeGolden();
    void encodeGolden_data();
    void encodeGolden();
    void randomRoundTrip();
    void decodeOneWalksAsDecodeReads();
    void pairsReadAtOnceAsWalked();
    void everyTwoByteSequenceRoundTrips();
    void agreesWithQtOnCommonText();
    void utf8_data();
    void utf8();
    void fileNameRoundTrip();
    void utf8PageDecode_data();
    void utf8PageDecode();
    void utf8PageRandomRoundTrip();
    void strayUtf8Bytes_data();
    void strayUtf8Bytes();
    void convertBetweenPages_data();
    void convertBetweenPages();
};

void TestCodec::decodeGolden_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("editor");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ascii") << B("A") << false << U({u'A'});
    QTest::newRow("zhong") << B("\xD6\xD0") << false << U({0x4E2D});
    QTest::newRow("euro") << B("\xA2\xE3") << false << U({0x20AC});
    QTest::newRow("full-width space") << B("\xA1\xA1") << false << U({0x3000});
    QTest::newRow("user-defined area") << B("\xAA\xA1") << false << U({0xE000});
    // A byte that starts no character comes back as U+F700 plus its value: 0x80 gives U+F780, 0xFF
    // gives U+F7FF, the zero byte U+F700.
    QTest::newRow("0x80") << B("\x80") << false << U({0xF780});
    QTest::newRow("0xFF") << B("\xFF") << false << U({0xF7FF});
    QTest::newRow("zero byte") << B("a\0b") << false << U({u'a', 0xF700, u'b'});
    QTest::newRow("lead at end") << B("a\xB0") << false << U({u'a', 0xF7B0});
    // A lead is taken with the next byte only when that byte can trail it: a space or a digit
    // leaves the lead alone, while the letter A makes a pair.
    QTest::newRow("lead before space") << B("\xB0 ") << false << U({0xF7B0, u' '});
    QTest::newRow("lead before digit") << B("\xB0" "1") << false << U({0xF7B0, u'1'});
    QTest::newRow("ASCII letter as trail") << B("\xB0" "A") << false << U({0x7646});
    QTest::newRow("lead before 0x7F") << B("\x81\x7F") << false << U({0xF781, 0x7F});
    QTest::newRow("lead before 0xFF") << B("\x81\xFF") << false << U({0xF781, 0xF7FF});
    QTest::newRow("four-byte first") << B("\x81\x30\x81\x30") << false << U({0x0080});
    QTest::newRow("four-byte BMP") << B("\x81\x35\xF4\x37") << false << U({0x1E3F});
    QTest::newRow("four-byte last BMP") << B("\x84\x31\xA4\x39") << false << U({0xFFFF});
    QTest::newRow("supplementary") << B("\x95\x32\x82\x36") << false << U({0xD840, 0xDC00});
    QTest::newRow("last supplementary") << B("\xE3\x32\x9A\x35") << false << U({0xDBFF, 0xDFFF});
    // A four-byte sequence out of range falls apart byte by byte: ASCII bytes come back as
    // themselves, the others as placeholders.
    QTest::newRow("beyond U+10FFFF") << B("\xE3\x32\x9A\x36") << false << U({0xF7E3, u'2', 0xF79A, u'6'});
    QTest::newRow("between BMP and supplementary") << B("\x85\x30\x81\x30") << false
                                                   << U({0xF785, u'0', 0xF781, u'0'});
    QTest::newRow("short four-byte") << B("\x81\x30\x81") << false << U({0xF781, u'0', 0xF781});
    // A well-formed sequence whose character the editor would alter is kept as four separate
    // units.
    QTest::newRow("U+2028 kept as bytes") << B("\x81\x36\xA6\x35") << false << U({0xF781, u'6', 0xF7A6, u'5'});
    QTest::newRow("placeholder range kept as bytes") << B("\x83\x39\xCB\x39") << false
                                                     << U({0xF783, u'9', 0xF7CB, u'9'});
    QTest::newRow("plain CR LF") << B("a\r\nb") << false << U({u'a', u'\r', u'\n', u'b'});
    QTest::newRow("plain lone CR") << B("a\rb") << false << U({u'a', u'\r', u'b'});
    // In editor mode CR LF and LF both become LF, and a CR that no LF follows becomes the
    // placeholder U+F70D; in "\r\r\n" only the second CR joins the LF.
    QTest::newRow("editor CR LF") << B("a\r\nb") << true << U({u'a', u'\n', u'b'});
    QTest::newRow("editor LF") << B("a\nb") << true << U({u'a', u'\n', u'b'});
    QTest::newRow("editor lone CR") << B("a\rb") << true << U({u'a', 0xF70D, u'b'});
    QTest::newRow("editor CR CR LF") << B("\r\r\n") << true << U({0xF70D, u'\n'});
    QTest::newRow("editor CR at end") << B("a\r") << true << U({u'a', 0xF70D});
    QTest::newRow("long ascii with zero")
        << (B("x").repeated(40) + B("\0") + B("y").repeated(20)) << true
        << (QString(40, u'x') + QChar(0xF700) + QString(20, u'y'));
}

void TestCodec::decodeGolden()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, editor);
    QFETCH(QString, expected);
    const QString got = S(codec::decode(V(bytes), editor));
    QCOMPARE(got, expected);
    // Editor text is written back with CR LF line breaks, plain text with none given, which writes
    // LF as LF.
    const QByteArray back = B(codec::encode(V16(got), editor ? "\r\n" : ""));
    // Editor decoding folds CR LF and LF alike into LF, so the bytes can come back only with every
    // lone LF widened to CR LF.
    QCOMPARE(back, editor ? lfToCrLf(bytes) : bytes);
}

void TestCodec::encodeGolden_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("lineBreak");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("chinese and ascii") << U({0x4E2D, u'a'}) << B("") << B("\xD6\xD0" "a");
    // An empty line break keeps LF as written; "\r\n" writes each LF as CR LF.
    QTest::newRow("LF as CR LF") << U({u'a', u'\n'}) << B("\r\n") << B("a\r\n");
    QTest::newRow("LF kept") << U({u'a', u'\n'}) << B("") << B("a\n");
    // U+2029 is written as the line break when one is given, else as its own four bytes.
    QTest::newRow("paragraph separator as break") << U({0x2029}) << B("\r\n") << B("\r\n");
    QTest::newRow("paragraph separator plain") << U({0x2029}) << B("") << B("\x81\x36\xA6\x36");
    // The placeholders go back to the single bytes they stand for, U+F70D to a lone CR.
    QTest::newRow("placeholders") << U({0xF700, 0xF70D, 0xF780, 0xF7FF}) << B("") << B("\0\r\x80\xFF");
    // Not every unit from U+F700 to U+F7FF is a placeholder: U+F741 is encoded as an ordinary
    // character.
    QTest::newRow("other private use is a character") << U({0xF741}) << B("") << B("\x83\x39\xD2\x34");
    // A surrogate with no partner is written as '?'.
    QTest::newRow("lone high surrogate") << U({0xD840, u'a'}) << B("") << B("?a");
    QTest::newRow("lone low surrogate") << U({0xDC00}) << B("") << B("?");
    QTest::newRow("surrogate pair") << U({0xD840, 0xDC00}) << B("") << B("\x95\x32\x82\x36");
    QTest::newRow("U+0080") << U({0x80}) << B("") << B("\x81\x30\x81\x30");
    QTest::newRow("U+FFFD") << U({0xFFFD}) << B("") << B("\x84\x31\xA4\x37");
}

void TestCodec::encodeGolden()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, lineBreak);
    QFETCH(QByteArray, expected);
    QCOMPARE(B(codec::encode(V16(text), V(lineBreak))), expected);
}

// Stepping through bytes one character at a time gives what decoding them
// whole gives, each character's code point and its byte length.
// The bytes taken as second of a pair, found 64 at a time, against a walk
// byte by byte, over runs of high bytes of every length and parity that
// cross from one 64 to the next.
void TestCodec::pairsReadAtOnceAsWalked()
{
    std::mt19937 rng(3);
    for (int round = 0; round < 2000; ++round) {
        // Four blocks of 64 bytes each; only whether a byte is high matters.
        std::vector<bool> high(64 * 4);
        // Runs of high and low bytes, some long.
        for (std::size_t k = 0; k < high.size();) {
            const bool h = rng() % 2;
            // Runs are one to six bytes long, one time in eight up to 90, so that runs cross from
            // one block into the next.
            for (std::size_t n = 1 + rng() % (rng() % 8 == 0 ? 90 : 6); n > 0 && k < high.size(); --n)
                high[k++] = h;
        }
        std::vector<bool> expected(high.size());
        // The walk: a high byte with a byte after it marks that byte as second and skips it,
        // whatever that byte is. High bytes 0, 1 and 2 mark 1 and 3, since byte 2 starts a new
        // pair. A high byte last in the whole buffer marks nothing.
        for (std::size_t k = 0; k < high.size(); ++k)
            if (high[k] && k + 1 < high.size()) {
                expected[k + 1] = true;
                ++k;
            }
        // One carry for the round, zero at its start, handed to the blocks' calls in order from
        // first to last.
        std::uint64_t carry = 0;
        for (std::size_t block = 0; block < high.size(); block += 64) {
            std::uint64_t mask = 0;
            for (std::size_t k = 0; k < 64; ++k)
                mask |= std::uint64_t(high[block + k]) << k;
            const std::uint64_t second = codec::secondBytesOfPairs(mask, carry);
            for (std::size_t k = 0; k < 64; ++k)
                QCOMPARE(bool(second >> k & 1), bool(expected[block + k]));
        }
    }
}

void TestCodec::decodeOneWalksAsDecodeReads()
{
    std::mt19937 rng(2005);
    for (int round = 0; round < 20000; ++round) {
        const QByteArray b = randomBytes(rng);
        std::u16string walked;
        for (qsizetype i = 0; i < b.size();) {
            // Each call sees only the bytes from i to the end.
            const codec::Char c = codec::decodeOne(b.constData() + i, std::size_t(b.size() - i));
            QVERIFY(c.length >= 1 && c.length <= 4 && i + qsizetype(c.length) <= b.size());
            const std::size_t before = walked.size();
            // Above the BMP the code point becomes a surrogate pair: 0x20000 less 0x10000 leaves
            // 0x10000, whose top ten bits give 0xD840 and low ten bits 0xDC00, the pair that the
            // golden "supplementary" row expects.
            if (c.cp >= 0x10000) {
                walked += char16_t(0xD800 + ((c.cp - 0x10000) >> 10));
                walked += char16_t(0xDC00 + ((c.cp - 0x10000) & 0x3FF));
            } else {
                walked += char16_t(c.cp);
            }
            // The character's own bytes decode to it alone.
            QCOMPARE(codec::decode(std::string_view(b.constData() + i, c.length), true), walked.substr(before));
            i += qsizetype(c.length);
        }
        // The walk is held to editor-mode decoding.
        QCOMPARE(walked, codec::decode(V(b), true));
    }
}

void TestCodec::randomRoundTrip()
{
    std::mt19937 rng(18030);
    for (int round = 0; round < 20000; ++round) {
        const QByteArray b = randomBytes(rng);
        for (const bool editor : {false, true}) {
            // One unit per byte is room enough: at most one unit comes out for each byte, as the
            // next check holds.
            std::u16string text(std::size_t(b.size()), u'\0');
            const std::size_t units = codec::decodeInto(V(b), text.data(), editor);
            QVERIFY(units <= std::size_t(b.size()));
            text.resize(units);
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char16_t u = text[i];
                // Nothing the editor would alter, and no placeholder that is not one.
                QVERIFY(u != 0 && u != 0x2028 && u != 0x2029 && u != 0xFDD0 && u != 0xFDD1 && u != 0xFFFC);
                // A unit from U+F700 to U+F7FF in the output must be one that isPlaceholder
                // accepts.
                QVERIFY(!(u >= 0xF700 && u <= 0xF7FF) || codec::isPlaceholder(u));
                QVERIFY(!editor || u != u'\r');
                // Every high surrogate has a low one right after it.
                if (u >= 0xD800 && u <= 0xDBFF)
                    QVERIFY(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF);
            }
            if (!editor) {
                // Plain decoding loses nothing, so encoding with no line break gives back every
                // byte.
                QCOMPARE(B(codec::encode(text)), b);
            } else {
                QCOMPARE(B(codec::encode(text, "\r\n")), lfToCrLf(b));
                // With no line break, each CR LF that decoding folded comes back as LF alone; b is
                // const, so replace works on a copy.
                QCOMPARE(B(codec::encode(text)), QByteArray(b).replace("\r\n", "\n"));
            }
        }
    }
}

void TestCodec::everyTwoByteSequenceRoundTrips()
{
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        QByteArray b;
        // 191 trail values, from 0x40 to 0xFE.
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            b += char(lead);
            b += char(trail);
        }
        const std::u16string text = codec::decode(V(b));
        QCOMPARE(B(codec::encode(text)), b);
        // Only 0x7F is no trail byte.
        QCOMPARE(text.size(), std::size_t(190 + 2));
    }
}

// An independent converter must read ordinary Chinese text the same way.
void TestCodec::agreesWithQtOnCommonText()
{
    QByteArray b = "plain ASCII 123\r\n";
    // Leads 0xB0 to 0xF7 with trails 0xA1 to 0xFE, 72 by 94 pairs.
    for (int lead = 0xB0; lead <= 0xF7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            b += char(lead);
            b += char(trail);
        }
    b += B("\xA1\xA3\xA3\xAC\xA2\xE3\x95\x32\x82\x36");  // 。，€ U+20000
    QStringDecoder qt("GB18030");
    // QStringDecoder is invalid when Qt has no GB18030 converter, and the test then fails here
    // rather than compare against empty output.
    QVERIFY(qt.isValid());
    const QString expected = qt.decode(b);
    QCOMPARE(S(codec::decode(V(b))), expected);
    QStringEncoder qtEnc("GB18030");
    // Encoding is held to Qt's as well, starting from Qt's own decoding.
    QCOMPARE(B(codec::encode(V16(expected))), QByteArray(qtEnc.encode(expected)));
}

void TestCodec::utf8_data()
{
    QTest::addColumn<QByteArray>("gb");
    QTest::addColumn<QByteArray>("utf8");

    QTest::newRow("ascii") << B("a/b.txt") << B("a/b.txt");
    QTest::newRow("chinese") << B("\xD6\xD0\xCE\xC4") << B("\xE4\xB8\xAD\xE6\x96\x87");
    QTest::newRow("supplementary") << B("\x95\x32\x82\x36") << B("\xF0\xA0\x80\x80");
    QTest::newRow("U+0080") << B("\x81\x30\x81\x30") << B("\xC2\x80");
    // A stray byte passes through both ways unchanged.
    QTest::newRow("raw byte stays raw") << B("a\x80" "b") << B("a\x80" "b");
}

void TestCodec::utf8()
{
    QFETCH(QByteArray, gb);
    QFETCH(QByteArray, utf8);
    // Both directions are checked, so each row must map one way and back exactly.
    QCOMPARE(B(codec::toUtf8(V(gb))), utf8);
    QCOMPARE(B(codec::fromUtf8(V(utf8))), gb);
}

// Names of files: any native name, valid UTF-8 or not, gives a Text that
// leads back to it, as long as its stray bytes do not join the bytes after
// them into a GB18030 character.
void TestCodec::fileNameRoundTrip()
{
    // The first three names are not well-formed UTF-8; the last one is, with a supplementary
    // character in it.
    const QByteArrayList names = {B("\xFF\xFE name"), B("\xC3\x28"), B("a\xE4"),
                                  QString::fromUtf16(u"文件𠀀é.txt").toUtf8()};
    for (const QByteArray& native : names)
        QCOMPARE(B(codec::toUtf8(codec::fromUtf8(V(native)))), native);
    // Random bytes must not crash either way.
    std::mt19937 rng(5);
    // Only an end without a crash is checked; the results are thrown away.
    for (int i = 0; i < 5000; ++i) {
        const QByteArray b = randomBytes(rng);
        (void)codec::toUtf8(V(b));
        (void)codec::fromUtf8(V(b));
    }
}

// UTF-8 text held as it is: each well-formed sequence one character, every
// other byte (and the characters the editor would alter) a placeholder.
void TestCodec::utf8PageDecode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("editorBreaks");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ascii") << B("Ab") << false << U({u'A', u'b'});
    QTest::newRow("zhong") << B("\xE4\xB8\xAD") << false << U({0x4E2D});
    QTest::newRow("two-byte") << B("\xC3\xA9") << false << U({0xE9});
    QTest::newRow("supplementary") << B("\xF0\x9F\x98\x80") << false << U({0xD83D, 0xDE00});
    QTest::newRow("stray continuation") << B("a\x80" "b") << false << U({u'a', 0xF780, u'b'});
    // A sequence cut short gives one placeholder per byte, as does an overlong or surrogate form;
    // none of them is one character.
    QTest::newRow("cut sequence at end") << B("a\xE4\xB8") << false << U({u'a', 0xF7E4, 0xF7B8});
    QTest::newRow("lead before ASCII") << B("\xE4" "A") << false << U({0xF7E4, u'A'});
    QTest::newRow("overlong") << B("\xC0\x80") << false << U({0xF7C0, 0xF780});
    QTest::newRow("surrogate form") << B("\xED\xA0\x80") << false << U({0xF7ED, 0xF7A0, 0xF780});
    QTest::newRow("beyond U+10FFFF") << B("\xF4\x90\x80\x80") << false << U({0xF7F4, 0xF790, 0xF780, 0xF780});
    // Well-formed sequences of characters the editor would alter come back as one placeholder per
    // byte.
    QTest::newRow("U+2028 kept as bytes") << B("\xE2\x80\xA8") << false << U({0xF7E2, 0xF780, 0xF7A8});
    QTest::newRow("placeholder range kept as bytes") << B("\xEF\x9E\x81") << false << U({0xF7EF, 0xF79E, 0xF781});
    QTest::newRow("zero byte") << B("a\0b") << false << U({u'a', 0xF700, u'b'});
    QTest::newRow("0xFF") << B("\xFF") << false << U({0xF7FF});
    // Line breaks fold as on the GB18030 page: CR LF to LF, lone CR to U+F70D.
    QTest::newRow("editor CR LF") << B("a\r\nb") << true << U({u'a', u'\n', u'b'});
    QTest::newRow("editor lone CR") << B("a\rb") << true << U({u'a', 0xF70D, u'b'});
    QTest::newRow("plain CR LF") << B("a\r\n") << false << U({u'a', u'\r', u'\n'});
    QTest::newRow("long ascii then chinese") << B("0123456789abcdefghij\xE4\xB8\xAD") << false
                                             << QStringLiteral("0123456789abcdefghij\u4E2D");
}

void TestCodec::utf8PageDecode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, editorBreaks);
    QFETCH(QString, expected);
    // Decoded with the row's own editor setting.
    QCOMPARE(S(codec::decode(CodePage::Utf8, V(bytes), editorBreaks)), expected);
    // One character at a time reads the same.
    std::u16string walked;
    for (qsizetype i = 0; i < bytes.size();) {
        const codec::Char c = codec::decodeOne(CodePage::Utf8, bytes.constData() + i, std::size_t(bytes.size() - i));
        QVERIFY(c.length >= 1 && i + qsizetype(c.length) <= bytes.size());
        if (c.cp >= 0x10000) {
            walked += char16_t(0xD800 + ((c.cp - 0x10000) >> 10));
            walked += char16_t(0xDC00 + ((c.cp - 0x10000) & 0x3FF));
        } else {
            walked += char16_t(c.cp);
        }
        i += qsizetype(c.length);
    }
    // The walk one character at a time is held to editor-mode decoding, whatever the row's
    // setting.
    QCOMPARE(S(walked), S(codec::decode(CodePage::Utf8, V(bytes), true)));
    const std::string back = editorBreaks ? codec::encode(CodePage::Utf8, V16(expected), "\r\n")
                                          : codec::encode(CodePage::Utf8, V16(expected));
    // Editor rows widen lone LF to CR LF on the way back, as in decodeGolden.
    QCOMPARE(B(back), editorBreaks ? lfToCrLf(bytes) : bytes);
}

// Any bytes come back unchanged, and the text handed to the editor holds
// nothing it would alter.
void TestCodec::utf8PageRandomRoundTrip()
{
    std::mt19937 rng(8);
    const QByteArray pieces[] = {B("\xE4\xB8\xAD"), B("\xF0\x9F\x98\x80"), B("\xC3\xA9"), B("\xE2\x80\xA8"),
                                 B("\xEF\x9E\x81"), B("\r\n"), B("\r"), B("\n"), B("\0"), B("abc")};
    for (int round = 0; round < 20000; ++round) {
        QByteArray b;
        // Up to 39 pieces, one in three a random byte, so well-formed sequences meet bytes that
        // cut or break them.
        for (int n = int(rng() % 40); n > 0; --n) {
            if (rng() % 3 == 0)
                b += char(rng() % 256);
            else
                b += pieces[rng() % std::size(pieces)];
        }
        for (const bool editor : {false, true}) {
            const std::u16string text = codec::decode(CodePage::Utf8, V(b), editor);
            // At most one unit for each byte, on this page too.
            QVERIFY(text.size() <= std::size_t(b.size()));
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char16_t u = text[i];
                QVERIFY(u != 0 && u != 0x2028 && u != 0x2029 && u != 0xFDD0 && u != 0xFDD1 && u != 0xFFFC);
                QVERIFY(!(u >= 0xF700 && u <= 0xF7FF) || codec::isPlaceholder(u));
                QVERIFY(!editor || u != u'\r');
            }
            if (editor)
                QCOMPARE(B(codec::encode(CodePage::Utf8, text, "\r\n")), lfToCrLf(b));
            else
                QCOMPARE(B(codec::encode(CodePage::Utf8, text)), b);
        }
        // The stray bytes are those that come out as placeholders, less
        // the characters kept as bytes.
        const std::u16string plain = codec::decode(CodePage::Utf8, V(b));
        std::size_t placeholders = 0;
        for (const char16_t u : plain)
            placeholders += u >= 0xF780 && u <= 0xF7FF;
        // At most, not equal: characters kept as bytes give placeholders without being stray, as
        // the strayUtf8Bytes rows show.
        QVERIFY(codec::strayUtf8Bytes(V(b)) <= placeholders);
    }
}

void TestCodec::strayUtf8Bytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("stray");

    QTest::newRow("empty") << B("") << 0;
    // Longer than a block, so the count takes more than one block.
    QTest::newRow("ascii, longer than a block") << B("0123456789abcdefghijklmnopqrstuvwxyz") << 0;
    QTest::newRow("chinese") << B("\xE4\xB8\xAD\xE6\x96\x87") << 0;
    // Well-formed UTF-8 counts as none stray, although decoding gives it as placeholders.
    QTest::newRow("kept-as-bytes characters are UTF-8") << B("\xE2\x80\xA8\xEF\x9E\x81") << 0;
    QTest::newRow("one stray after a block of ASCII") << B("0123456789abcdefghij\x80") << 1;
    // None of these four bytes begins a well-formed UTF-8 sequence, so all four are stray.
    QTest::newRow("GB18030 zhong wen") << B("\xD6\xD0\xCE\xC4") << 4;
    QTest::newRow("cut at end") << B("a\xE4\xB8") << 2;
    QTest::newRow("overlong") << B("\xC0\xAF") << 2;
    QTest::newRow("surrogate form") << B("\xED\xA0\x80") << 3;
}

void TestCodec::strayUtf8Bytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, stray);
    QCOMPARE(codec::strayUtf8Bytes(V(bytes)), std::size_t(stray));
}

void TestCodec::convertBetweenPages_data()
{
    QTest::addColumn<QByteArray>("gb");
    QTest::addColumn<QByteArray>("utf8");

    QTest::newRow("mixed with breaks") << B("\xD6\xD0" "a\r\n\xCE\xC4\n") << B("\xE4\xB8\xAD" "a\r\n\xE6\x96\x87\n");
    QTest::newRow("supplementary") << B("\x95\x32\x82\x36") << B("\xF0\xA0\x80\x80");
    QTest::newRow("zero and lone CR") << B("a\0\rb") << B("a\0\rb");
    QTest::newRow("stray byte kept") << B("a\x80") << B("a\x80");
    // Longer than a part of the conversion, with no byte to cut after for a while.
    QTest::newRow("long line")
        << QByteArray("\xD6\xD0").repeated(50000) + "\r\n" + QByteArray("\xCE\xC4").repeated(40000)
        << QByteArray("\xE4\xB8\xAD").repeated(50000) + "\r\n" + QByteArray("\xE6\x96\x87").repeated(40000);
}

void TestCodec::convertBetweenPages()
{
    QFETCH(QByteArray, gb);
    QFETCH(QByteArray, utf8);
    // Each direction is checked, and a conversion within one page gives back its input.
    QCOMPARE(B(codec::convert(V(gb), CodePage::Gb18030, CodePage::Utf8)), utf8);
    QCOMPARE(B(codec::convert(V(utf8), CodePage::Utf8, CodePage::Gb18030)), gb);
    QCOMPARE(B(codec::convert(V(gb), CodePage::Gb18030, CodePage::Gb18030)), gb);
}

QTEST_APPLESS_MAIN(TestCodec)
#include "tst_codec.moc"
