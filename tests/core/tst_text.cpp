// Byte-level text operations: results, edges and the double-byte rule.
#include <QtTest>

#include <climits>
#include <cmath>
#include <memory>
#include <random>

#include "testing.h"
#include "text.h"

namespace {

// GB18030 characters used below.
const QByteArray kZhong = B("\xD6\xD0");      // 中
const QByteArray kWen = B("\xCE\xC4");        // 文
const QByteArray kFullSpace = B("\xA1\xA1");  // full-width space
// A two-byte character whose trail byte is an ASCII letter ('A'), and one
// whose trail is a backslash: the bytes a careless scan would match.
const QByteArray kTrailA = B("\x81\x41");
const QByteArray kTrailBackslash = B("\x81\x5C");

QByteArrayList toQ(const TextList& l)
{
    QByteArrayList out;
    for (const Text& t : l)
        out << B(t);
    return out;
}

// Runs f on a copy of t in a heap block of exactly its size, so that a read
// past the end is caught by the address sanitizer.
template <class F>
auto onExactBuffer(const QByteArray& t, F f)
{
    // An empty text still gets a one-byte block so the allocation is never of size zero, but the
    // view handed to f keeps length zero, so no byte of that block is readable through it.
    std::unique_ptr<char[]> buf(new char[std::size_t(t.size()) + (t.isEmpty() ? 1 : 0)]);
    std::memcpy(buf.get(), t.constData(), std::size_t(t.size()));
    return f(std::string_view(buf.get(), std::size_t(t.size())));
}

}  // namespace

// Each data-driven slot has a matching _data function that fills named columns row by row; QtTest
// runs the slot once per row, and QFETCH reads that row's values by column name.
class TestText : public QObject {
    Q_OBJECT

private slots:
    void slices_data();
    void slices();
    void findText_data();
    void findText();
    void findTextReverse_data();
    void findTextReverse();
    void replaceText_data();
    void replaceText();
    void splitText_data();
    void splitText();
    void trims_data();
    void trims();
    void caseConversion_data();
    void caseConversion();
    void widthConversion_data();
    void widthConversion();
    void perCharacterOpsAgreeOnLongTexts();
    void searchesAgreeWithCharacterWalk();
    void textToNumber_data();
    void textToNumber();
    void numberToText_data();
    void numberToText();
    void integerToText();
    void smallHelpers();
    void cutToWholeChars_data();
    void cutToWholeChars();
};

void TestText::slices_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QByteArray>("expected");

    // For left and right, a is a byte count and b is unused; for mid, a is a 1-based start and b a
    // byte count.
    QTest::newRow("left part") << B("abcdef") << "left" << 2 << 0 << B("ab");
    QTest::newRow("left all") << B("abc") << "left" << 9 << 0 << B("abc");
    QTest::newRow("left zero") << B("abc") << "left" << 0 << 0 << B("");
    QTest::newRow("left negative") << B("abc") << "left" << -1 << 0 << B("");
    // Slicing counts bytes, not characters, so a cut may split a double-byte character: one byte
    // of kZhong leaves only its lead byte.
    QTest::newRow("left cuts a character") << kZhong << "left" << 1 << 0 << B("\xD6");
    QTest::newRow("right part") << B("abcdef") << "right" << 2 << 0 << B("ef");
    QTest::newRow("right all") << B("abc") << "right" << 3 << 0 << B("abc");
    QTest::newRow("right zero") << B("abc") << "right" << 0 << 0 << B("");
    QTest::newRow("right cuts a character") << kZhong << "right" << 1 << 0 << B("\xD0");
    QTest::newRow("mid") << B("abcdef") << "mid" << 2 << 3 << B("bcd");
    QTest::newRow("mid fewer at end") << B("abcdef") << "mid" << 5 << 9 << B("ef");
    // Start positions are 1-based, so a start of 0 gives an empty result rather than being raised
    // to 1.
    QTest::newRow("mid start 0") << B("abc") << "mid" << 0 << 2 << B("");
    QTest::newRow("mid beyond end") << B("abc") << "mid" << 4 << 1 << B("");
    QTest::newRow("mid n 0") << B("abc") << "mid" << 1 << 0 << B("");
    // B keeps embedded zero bytes, so the text really is three bytes and the slice returns all of
    // them.
    QTest::newRow("mid keeps zero bytes") << B("a\0b") << "mid" << 1 << 3 << B("a\0b");
}

void TestText::slices()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, op);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QByteArray, expected);
    const Text t = fromBytes(text);
    // The length is the byte count even for double-byte text, so kZhong has length 2.
    QCOMPARE(textLength(t), long(text.size()));
    // Any op other than "left" or "right" runs midText with both a and b.
    const Text r = op == "left" ? leftText(t, a) : op == "right" ? rightText(t, a) : midText(t, a, b);
    QCOMPARE(B(r), expected);
}

void TestText::findText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("sub");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");

    QTest::newRow("space in 'a b c'") << B("a b c") << B(" ") << 1 << 2;
    QTest::newRow("no space in 'abc'") << B("abc") << B(" ") << 1 << -1;
    QTest::newRow("from start") << B("abcabc") << B("bc") << 3 << 5;
    // Unlike midText, findText raises a start below 1 to 1, so -5 searches the whole text.
    QTest::newRow("start below 1 counts as 1") << B("abc") << B("a") << -5 << 1;
    QTest::newRow("start at last byte") << B("abc") << B("c") << 3 << 3;
    QTest::newRow("start beyond end") << B("abc") << B("c") << 4 << -1;
    QTest::newRow("sub longer than the rest") << B("abc") << B("bcd") << 1 << -1;
    QTest::newRow("empty sub") << B("abc") << B("") << 1 << -1;
    QTest::newRow("empty text") << B("") << B("a") << 1 << -1;
    QTest::newRow("whole text") << B("abc") << B("abc") << 1 << 1;
    QTest::newRow("zero bytes") << B("a\0b\0c") << B("\0c") << 1 << 4;
    QTest::newRow("chinese") << (B("x") + kZhong + kWen) << kWen << 1 << 4;
    // A match must begin where a character begins: the 'A' inside kTrailA is that character's
    // second byte, so it is not found.
    QTest::newRow("not on a trail byte") << kTrailA << B("A") << 1 << -1;
    QTest::newRow("after the trail byte") << (kTrailA + "A") << B("A") << 1 << 3;
    // The bytes D0 CE exist in kZhong+kWen, but they begin at kZhong's trail byte, so there is no
    // match.
    QTest::newRow("not across two characters") << (kZhong + kWen) << B("\xD0\xCE") << 1 << -1;
    QTest::newRow("start on a trail byte") << (kTrailA + "A") << B("A") << 2 << 3;
    // A needle may stop inside a character: the lone byte 81 matches as the first byte of kTrailA
    // at position 2.
    QTest::newRow("start on a lead byte") << (B("A") + kTrailA) << B("\x81") << 2 << 2;
    // The text ends in a lead byte with no trail, which is not a character start, so a needle
    // cannot begin there; the next row shows that a needle beginning earlier may still end in it.
    QTest::newRow("lone lead at end is no character") << B("ab\xB0") << B("\xB0") << 1 << -1;
    QTest::newRow("match ending in the lone lead") << B("ab\xB0") << B("b\xB0") << 1 << 2;
    QTest::newRow("lead of a character") << kZhong << B("\xD6") << 1 << 1;
    QTest::newRow("CR LF") << B("ab\r\ncd") << B("\r\n") << 1 << 3;
    QTest::newRow("CR as a trail byte") << B("\x81\r\n\r\n") << B("\r\n") << 1 << 4;
    // Long texts take the block path: boundaries must carry across blocks.
    QTest::newRow("trail match deep in a run") << (kTrailA.repeated(100) + "A") << B("A") << 1 << 201;
    // B0 pairs with the first D6, so every later pair is shifted by one; the 81 high bytes take 40
    // pairs plus a last D0 that swallows 'x' at 82, which leaves 'A' at 83 as the first character
    // start.
    QTest::newRow("odd run before a match")
        << (B("\xB0") + kZhong.repeated(40) + "xA") << B("A") << 1 << 83;
    // Byte 100 is the trail 41 of the 50th kTrailA, and since character boundaries are found from
    // the start of the text, starting there still skips it; the first real 'A' is at 201, after
    // 200 bytes of pairs.
    QTest::newRow("start inside a long run")
        << (kTrailA.repeated(100) + "A") << B("A") << 100 << 201;
    // The bytes pair as 81 81, then a single 41 at 3, then 81 41 pairs; the only matching start is
    // 3, so searching from 50 finds nothing.
    QTest::newRow("start on trail, long run")
        << (B("\x81") + kTrailA.repeated(100)) << B("\x41\x81") << 50 << -1;
    // The needle itself is 103 bytes, longer than a 64-byte block, and it begins after 100 ASCII
    // bytes, at 101.
    QTest::newRow("long needle across blocks")
        << (B("x").repeated(100) + kZhong.repeated(50) + "end") << (kZhong.repeated(50) + "end") << 1 << 101;
}

void TestText::findText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, sub);
    QFETCH(int, start);
    QFETCH(int, expected);
    // Searching inside an exact-size block means any read past the last byte, such as a look-ahead
    // for a trail byte, is reported by the sanitizer.
    QCOMPARE(onExactBuffer(text, [&](std::string_view t) { return ::findText(t, fromBytes(sub), start); }), long(expected));
}

void TestText::findTextReverse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("sub");
    QTest::addColumn<int>("expected");

    QTest::newRow("last backslash") << B("c:\\x\\y.txt") << B("\\") << 5;
    QTest::newRow("absent") << B("abc") << B("\\") << -1;
    QTest::newRow("empty sub") << B("abc") << B("") << -1;
    QTest::newRow("sub longer than text") << B("ab") << B("abc") << -1;
    QTest::newRow("at position 1") << B("abc") << B("ab") << 1;
    // In "a\\" plus 81 5C, the 5C at 4 is the trail of a character, so the last real backslash is
    // the one at 2.
    QTest::newRow("trail backslash is not one") << (B("a\\") + kTrailBackslash) << B("\\") << 2;
    QTest::newRow("only a trail backslash") << (B("c:") + kTrailBackslash + "x") << B("\\") << -1;
    // The final B0 has no trail, so the reverse search cannot match at 3 and falls back to the B0
    // at 1, which pairs with 'x'.
    QTest::newRow("lone lead at end is no character") << B("\xB0x\xB0") << B("\xB0") << 1;
    QTest::newRow("lead byte matched in place") << B("\xB0x\xB0") << B("\xB0x") << 1;
    // 100 bytes of kZhong end evenly, so the 5C is the trail of 81 and not a backslash.
    QTest::newRow("long run, even") << (kZhong.repeated(50) + kTrailBackslash) << B("\\") << -1;
    QTest::newRow("long run, odd offset")
        << (B("\xB0") + kZhong.repeated(50) + "x\\" + kTrailBackslash.repeated(3)) << B("\\") << 103;
}

void TestText::findTextReverse()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, sub);
    QFETCH(int, expected);
    QCOMPARE(onExactBuffer(text, [&](std::string_view t) { return ::findTextReverse(t, fromBytes(sub)); }), long(expected));
}

void TestText::replaceText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("find");
    QTest::addColumn<QByteArray>("with");
    QTest::addColumn<QByteArray>("expected");

    // Matches are taken left to right without overlap: the first "aa" uses bytes 1 and 2, so only
    // one replacement happens.
    QTest::newRow("no overlap") << B("aaa") << B("aa") << B("a") << B("aa");
    // Scanning continues after the replaced span in the original text, so "aa" put in for "a" is
    // not searched again.
    QTest::newRow("inserted text not rescanned") << B("ab") << B("a") << B("aa") << B("aab");
    QTest::newRow("delete") << B("a-b-c") << B("-") << B("") << B("abc");
    QTest::newRow("empty text") << B("") << B("a") << B("b") << B("");
    QTest::newRow("empty find") << B("abc") << B("") << B("x") << B("abc");
    QTest::newRow("no match") << B("abc") << B("x") << B("y") << B("abc");
    // As in findText, a match must begin at a character start, so D0 CE spanning two characters is
    // left alone.
    QTest::newRow("across two characters") << (kZhong + kWen) << B("\xD0\xCE") << B("X") << (kZhong + kWen);
    QTest::newRow("trail letter kept") << (kTrailA + "A") << B("A") << B("b") << (kTrailA + "b");
    QTest::newRow("chinese") << (kZhong + "," + kZhong) << kZhong << kWen << (kWen + "," + kWen);
    QTest::newRow("line breaks") << B("a\r\nb\r\n") << B("\r\n") << B("\n") << B("a\nb\n");
    QTest::newRow("zero bytes") << B("a\0b") << B("\0") << B("0") << B("a0b");
    // "yx" occurs at even positions 2 through 198, which makes 99 non-overlapping matches across
    // the 200 bytes, leaving the first 'x' and the last 'y'.
    QTest::newRow("many across blocks") << B("xy").repeated(100) << B("yx") << B("-") << (B("x") + B("-").repeated(99) + "y");
    QTest::newRow("trail letters across blocks")
        << (kTrailA.repeated(40) + "A" + kTrailA.repeated(40)) << B("A") << B("!")
        << (kTrailA.repeated(40) + "!" + kTrailA.repeated(40));
}

void TestText::replaceText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, find);
    QFETCH(QByteArray, with);
    QFETCH(QByteArray, expected);
    QCOMPARE(B(::replaceText(fromBytes(text), fromBytes(find), fromBytes(with))), expected);
}

void TestText::splitText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("sep");
    QTest::addColumn<QByteArrayList>("expected");

    QTest::newRow("two lines") << B("a\r\nb") << B("\r\n") << QByteArrayList{"a", "b"};
    // A separator at the very end closes the last piece without starting an empty one, but a
    // second final separator does yield one empty piece, as the next row shows.
    QTest::newRow("final break") << B("a\r\n") << B("\r\n") << QByteArrayList{"a"};
    QTest::newRow("two final breaks") << B("a\r\n\r\n") << B("\r\n") << QByteArrayList{"a", ""};
    QTest::newRow("lone break") << B("\r\n") << B("\r\n") << QByteArrayList{""};
    // An empty text gives no pieces at all, not one empty piece.
    QTest::newRow("empty text") << B("") << B("\r\n") << QByteArrayList{};
    QTest::newRow("no separator") << B("abc") << B("\r\n") << QByteArrayList{"abc"};
    QTest::newRow("leading separator") << B("\r\nx") << B("\r\n") << QByteArrayList{"", "x"};
    QTest::newRow("empty separator") << B("abc") << B("") << QByteArrayList{"abc"};
    QTest::newRow("lone CR and LF stay") << B("a\rb\nc") << B("\r\n") << QByteArrayList{"a\rb\nc"};
    // Here 0D is the trail byte of 81, so the CR LF pair does not begin at a character start and
    // no split happens.
    QTest::newRow("CR as a trail byte") << B("\x81\r\nb") << B("\r\n") << QByteArrayList{B("\x81\r\nb")};
    QTest::newRow("chinese lines") << (kZhong + "\r\n" + kWen) << B("\r\n") << QByteArrayList{kZhong, kWen};
    QTest::newRow("zero byte kept") << B("a\0\r\nb") << B("\r\n") << QByteArrayList{B("a\0"), "b"};
}

void TestText::splitText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, sep);
    QFETCH(QByteArrayList, expected);
    QCOMPARE(toQ(::splitText(fromBytes(text), fromBytes(sep))), expected);
}

void TestText::trims_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<QByteArray>("both");

    // Only spaces and full-width spaces are trimmed; tab, CR and LF stay.
    QTest::newRow("tab stays") << B("\t a ") << B("\t a") << B("\t a");
    QTest::newRow("two full-width spaces") << (kFullSpace + kFullSpace) << B("") << B("");
    QTest::newRow("mixed spaces") << (B(" ") + kFullSpace + "a b" + kFullSpace + " ") << (B(" ") + kFullSpace + "a b")
                                  << B("a b");
    QTest::newRow("CR LF stay") << B(" a\r\n") << B(" a\r\n") << B("a\r\n");
    QTest::newRow("empty") << B("") << B("") << B("");
    QTest::newRow("only spaces") << B("   ") << B("") << B("");
    // The space is the trail of B0, not a character of its own, so nothing is trimmed.
    QTest::newRow("space as trail byte") << B("\xB0 ") << B("\xB0 ") << B("\xB0 ");
    QTest::newRow("space after a character") << (kZhong + " ") << kZhong << kZhong;
    // B0 pairs with the first A1, so only the last A1 A1 forms a full-width space and is removed.
    QTest::newRow("A1 A1 straddling characters") << B("\xB0\xA1\xA1\xA1") << B("\xB0\xA1") << B("\xB0\xA1");
    // A lone lead byte at the end is dropped before trimming, which then exposes the space and
    // removes it too.
    QTest::newRow("lone lead dropped") << B("a \xB0") << B("a") << B("a");
    QTest::newRow("lone lead after full-width space") << (kFullSpace + "\xB0") << B("") << B("");
    // 81 high bytes leave the last D0 unpaired, so it takes the space as its trail and nothing is
    // trimmed.
    QTest::newRow("trail space in a long run")
        << (B("\xB0") + kZhong.repeated(40) + " ") << (B("\xB0") + kZhong.repeated(40) + " ")
        << (B("\xB0") + kZhong.repeated(40) + " ");
    QTest::newRow("space after a long run")
        << (kZhong.repeated(40) + "  ") << kZhong.repeated(40) << kZhong.repeated(40);
}

void TestText::trims()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, end);
    QFETCH(QByteArray, both);
    // Both trims run on exact-size blocks, so a look-back or look-ahead past either end is caught.
    QCOMPARE(B(onExactBuffer(text, [](std::string_view t) { return trimEnd(t); })), end);
    QCOMPARE(B(onExactBuffer(text, [](std::string_view t) { return trimBoth(t); })), both);
}

void TestText::caseConversion_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("upper");
    QTest::addColumn<QByteArray>("lower");

    QTest::newRow("ascii") << B("aZ09 @[`{") << B("AZ09 @[`{") << B("az09 @[`{");
    QTest::newRow("full-width letters stay") << B("\xA3\xE1\xA3\xC1") << B("\xA3\xE1\xA3\xC1") << B("\xA3\xE1\xA3\xC1");
    // Only single-byte ASCII letters change case; 61 and 41 here are trail bytes of 81 and stay as
    // they are.
    QTest::newRow("trail letters stay") << B("\x81\x61\x81\x41x") << B("\x81\x61\x81\x41X") << B("\x81\x61\x81\x41x");
    // Unlike the width conversions, case conversion keeps a lone lead byte at the end.
    QTest::newRow("lone lead kept") << B("a\xB0") << B("A\xB0") << B("a\xB0");
    QTest::newRow("long ascii") << B("abcXYZ").repeated(30) << B("ABCXYZ").repeated(30) << B("abcxyz").repeated(30);
    QTest::newRow("trail letters across blocks")
        << (B("\x81\x61z").repeated(40)) << (B("\x81\x61Z").repeated(40)) << (B("\x81\x61z").repeated(40));
}

void TestText::caseConversion()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, upper);
    QFETCH(QByteArray, lower);
    QCOMPARE(B(toUpper(fromBytes(text))), upper);
    QCOMPARE(B(toLower(fromBytes(text))), lower);
}

void TestText::widthConversion_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("full");
    QTest::addColumn<QByteArray>("half");

    QTest::newRow("punctuation and digits") << B("!0A}") << B("\xA3\xA1\xA3\xB0\xA3\xC1\xA3\xFD") << B("!0A}");
    QTest::newRow("space") << B(" ") << kFullSpace << B(" ");
    QTest::newRow("tilde") << B("~") << B("\xA1\xAB") << B("~");
    // Control bytes and 7F have no full-width form and pass through both ways.
    QTest::newRow("controls stay") << B("\r\n\t\x7F") << B("\r\n\t\x7F") << B("\r\n\t\x7F");
    QTest::newRow("zero byte stays") << B("\0") << B("\0") << B("\0");
    QTest::newRow("full-width to half") << B("\xA3\xA1\xA3\xB0\xA1\xA1\xA1\xAB") << B("\xA3\xA1\xA3\xB0\xA1\xA1\xA1\xAB")
                                        << B("!0 ~");
    QTest::newRow("macron is tilde") << B("\xA3\xFE") << B("\xA3\xFE") << B("~");
    QTest::newRow("stars") << B("\xA1\xEE\xA1\xEF") << B("\xA1\xEE\xA1\xEF") << B("**");
    QTest::newRow("A3 A0 stays") << B("\xA3\xA0") << B("\xA3\xA0") << B("\xA3\xA0");
    QTest::newRow("chinese stays") << kZhong << kZhong << kZhong;
    QTest::newRow("trail byte not converted") << kTrailA << kTrailA << kTrailA;
    QTest::newRow("A3 as a trail byte") << B("\xB0\xA3\xA1x") << B("\xB0\xA3\xA1x") << B("\xB0\xA3\xA1x");
    // The width conversions drop a lone lead byte at the end, so only 'a' is converted or kept.
    QTest::newRow("lone lead dropped") << B("a\xB0") << B("\xA3\xE1") << B("a");
    QTest::newRow("long ascii") << B("a ~").repeated(30) << B("\xA3\xE1\xA1\xA1\xA1\xAB").repeated(30)
                                << B("a ~").repeated(30);
}

void TestText::widthConversion()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, full);
    QFETCH(QByteArray, half);
    QCOMPARE(B(onExactBuffer(text, [](std::string_view t) { return toFullWidth(t); })), full);
    QCOMPARE(B(onExactBuffer(text, [](std::string_view t) { return toHalfWidth(t); })), half);
    // Converting a tilde to full width and back must give a tilde again.
    QCOMPARE(B(toHalfWidth(toFullWidth("~"))), B("~"));
}

// The operations work on 64-byte blocks; random texts of characters chosen to
// provoke mistakes (trail bytes that look like letters, spaces, A1 and A3
// bytes, odd runs of high bytes) must give what the same operation gives one
// character at a time.
void TestText::perCharacterOpsAgreeOnLongTexts()
{
    // Each entry is one whole character, so the text built from them has known boundaries and the
    // per-character results can simply be joined.
    const QByteArrayList alphabet = {"a", "Z", " ", "~", "!", "\r", "\n", "\t", kZhong, kWen, kFullSpace,
                                     B("\xA3\xC1"), B("\xA3\xFE"), B("\xA1\xAB"), B("\xA1\xEE"), kTrailA,
                                     B("\x81\x61"), B("\x81 "), B("\xA1\xA3"), B("\xB0\xA1"), B("\xFF\xFF"), B("\0")};
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 400; ++round) {
        // Up to 299 characters, which is several 64-byte blocks with double-byte characters
        // falling across block edges.
        const int count = int(rng() % 300);
        QByteArray text, upper, lower, full, half;
        for (int i = 0; i < count; ++i) {
            const QByteArray& c = alphabet[int(rng() % alphabet.size())];
            text += c;
            upper += B(toUpper(fromBytes(c)));
            lower += B(toLower(fromBytes(c)));
            full += B(toFullWidth(fromBytes(c)));
            half += B(toHalfWidth(fromBytes(c)));
        }
        QCOMPARE(B(toUpper(fromBytes(text))), upper);
        QCOMPARE(B(toLower(fromBytes(text))), lower);
        QCOMPARE(B(toFullWidth(fromBytes(text))), full);
        QCOMPARE(B(toHalfWidth(fromBytes(text))), half);
        // A lone lead byte at the end: dropped by the width conversions only.
        QCOMPARE(B(toFullWidth(fromBytes(text + "\xB0"))), full);
        // The same lone B0 is kept by toUpper, so it appears after the expected result.
        QCOMPARE(B(toUpper(fromBytes(text + "\xB0"))), upper + "\xB0");
    }
}

// findText, findTextReverse, replaceText and splitText against a walk over
// the characters of random texts.
void TestText::searchesAgreeWithCharacterWalk()
{
    std::mt19937 rng(7);
    // The pool mixes ASCII, CR, LF and bytes from 0x80 up, so random texts hold odd runs of high
    // bytes in which CR, LF and 'A' often land on trail positions.
    const char pool[] = {'a', 'b', '\r', '\n', char(0x81), char(0xB0), char(0xA1), 'A'};
    for (int round = 0; round < 3000; ++round) {
        Text t;
        const int n = int(rng() % 200);
        for (int i = 0; i < n; ++i)
            t += pool[rng() % sizeof pool];
        Text sub;
        const int m = 1 + int(rng() % 3);
        for (int i = 0; i < m; ++i)
            sub += pool[rng() % sizeof pool];
        // Character starts, the lone lead at the end excluded.
        std::vector<std::size_t> starts;
        // A byte from 0x80 up takes the next byte as its trail; the loop stops at a high byte that
        // is the last byte, because it starts no character.
        for (std::size_t i = 0; i < t.size();) {
            const bool high = static_cast<unsigned char>(t[i]) >= 0x80;
            if (high && i + 1 == t.size())
                break;
            starts.push_back(i);
            i += high ? 2 : 1;
        }
        // A match needs the needle's bytes at i and the whole needle to fit inside t from there.
        auto matchesAt = [&](std::size_t i) { return t.compare(i, sub.size(), sub) == 0 && i + sub.size() <= t.size(); };
        long first = -1, last = -1;
        for (std::size_t i : starts)
            if (matchesAt(i)) {
                if (first < 0)
                    first = long(i) + 1;
                last = long(i) + 1;
            }
        // Positions are 1-based and -1 means not found; first and last are the lowest and highest
        // character starts where the needle matches.
        QCOMPARE(::findText(t, sub), first);
        QCOMPARE(::findTextReverse(t, sub), last);
        // The start ranges from 1 to size+1, so a start just past the end, which must give -1, is
        // tried as well.
        const long start = 1 + long(rng() % (t.size() + 1));
        long fromStart = -1;
        for (std::size_t i : starts)
            if (long(i) + 1 >= start && matchesAt(i)) {
                fromStart = long(i) + 1;
                break;
            }
        QCOMPARE(::findText(t, sub, start), fromStart);

        Text replaced, piece;
        TextList pieces;
        std::size_t next = 0;
        // Matches are taken left to right without overlap, so character starts inside a previous
        // match are skipped.
        for (std::size_t i : starts) {
            if (i < next)
                continue;
            if (matchesAt(i)) {
                replaced += t.substr(next, i - next) + "#";
                pieces.push_back(t.substr(next, i - next));
                next = i + sub.size();
            }
        }
        replaced += t.substr(next);
        // A tail after the last match is added only if it is not empty, so a trailing separator
        // starts no empty piece, just as splitText_data expects.
        if (next < t.size())
            pieces.push_back(t.substr(next));
        if (t.empty())
            pieces.clear();
        QCOMPARE(B(::replaceText(t, sub, "#")), B(replaced));
        QCOMPARE(toQ(::splitText(t, sub)), toQ(pieces));
    }
}

void TestText::textToNumber_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");

    // Full-width digits count as digits, the ASCII point is taken, and parsing stops at the first
    // byte that cannot continue the number.
    QTest::newRow("full-width digits") << B("\xA3\xB1\xA3\xB2.\xA3\xB5kg") << 12.5;
    QTest::newRow("full-width point") << B("\xA3\xB1\xA3\xAE\xA3\xB5") << 1.5;
    QTest::newRow("empty") << B("") << 0.0;
    QTest::newRow("spaces, sign, exponent") << B("  -3e2") << -300.0;
    QTest::newRow("white space kinds") << B("\t\r\n\v\f7") << 7.0;
    // Leading white space may include the full-width space as well as ASCII white space.
    QTest::newRow("full-width space") << B("\xA1\xA1 8") << 8.0;
    QTest::newRow("plus sign") << B("+4") << 4.0;
    // d and D are taken as exponent markers like e and E.
    QTest::newRow("d exponent") << B("1d3") << 1000.0;
    QTest::newRow("D exponent with sign") << B("25D-1") << 2.5;
    QTest::newRow("E exponent") << B("2.5E+1x") << 25.0;
    // An exponent marker with no digits after it, even with a sign, is ignored and the mantissa
    // stands.
    QTest::newRow("exponent without digits") << B("5e") << 5.0;
    QTest::newRow("exponent sign without digits") << B("5e-x") << 5.0;
    QTest::newRow("leading point") << B(".5") << 0.5;
    QTest::newRow("trailing point") << B("5.") << 5.0;
    QTest::newRow("point alone") << B(".") << 0.0;
    QTest::newRow("sign alone") << B("-") << 0.0;
    QTest::newRow("letters") << B("abc") << 0.0;
    QTest::newRow("stops at second point") << B("1.2.3") << 1.2;
    QTest::newRow("stops at comma") << B("1,5") << 1.0;
    // A lone lead byte at the end is not read past, which the exact-size block checks.
    QTest::newRow("lone lead at end") << B("12\xA3") << 12.0;
    QTest::newRow("chinese after number") << (B("42") + kZhong) << 42.0;
    QTest::newRow("space inside number stops") << B("1 2") << 1.0;
    QTest::newRow("huge") << B("1e400") << HUGE_VAL;
    QTest::newRow("tiny") << B("1e-400") << 0.0;
    // Out of range is decided by the size of the number, not by the sign of its exponent.
    QTest::newRow("tiny without exponent") << (B("0.") + B("0").repeated(330) + "1") << 0.0;
    // 1e-401 times 1e5 is 1e-396, still below range, so a positive exponent does not make it huge.
    QTest::newRow("tiny with positive exponent") << (B("0.") + B("0").repeated(400) + "1e5") << 0.0;
    // 1e400 times 1e-10 is 1e390, still above range, so the result is HUGE_VAL despite the
    // negative exponent.
    QTest::newRow("huge with negative exponent") << (B("1") + B("0").repeated(400) + "e-10") << HUGE_VAL;
    QTest::newRow("huge exponent digits") << (B("1e") + B("9").repeated(40)) << HUGE_VAL;
    QTest::newRow("many digits") << (B("1") + B("0").repeated(30)) << 1e30;
}

void TestText::textToNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(double, expected);
    const double got = onExactBuffer(text, [](std::string_view t) { return ::textToNumber(t); });
    QCOMPARE(got, expected);
}

void TestText::numberToText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("integer") << 3.0 << B("3");
    QTest::newRow("half") << 1.5 << B("1.5");
    // At most 13 significant digits are kept, so 10/3 prints twelve 3s after the point.
    QTest::newRow("thirteen digits") << 10.0 / 3 << B("3.333333333333");
    QTest::newRow("negative") << -2.25 << B("-2.25");
    QTest::newRow("zero") << 0.0 << B("0");
    // Negative zero prints without a sign.
    QTest::newRow("negative zero") << -0.0 << B("0");
    // Rounding to 13 digits hides the binary error in 0.1+0.2.
    QTest::newRow("sum rounding") << 0.1 + 0.2 << B("0.3");
    QTest::newRow("largest plain") << 1234567890123.0 << B("1234567890123");
    // Values from 1e13 up switch to exponent form, whose exponent has a sign and at least three
    // digits.
    QTest::newRow("exponent from 13 digits") << 1e13 << B("1e+013");
    // The value rounds to 13 digits as 10000000000000, which reaches 1e13 and so takes exponent
    // form.
    QTest::newRow("rounds up into exponent") << 9999999999999.7 << B("1e+013");
    QTest::newRow("small plain") << 0.0001 << B("0.0001");
    // 0.0001 still prints plainly, but 1e-5 takes exponent form.
    QTest::newRow("small exponent") << 1e-5 << B("1e-005");
    QTest::newRow("negative exponent form") << -1.5e-7 << B("-1.5e-007");
    QTest::newRow("three exponent digits") << 1e100 << B("1e+100");
    QTest::newRow("mantissa digits") << 1.234e20 << B("1.234e+020");
    QTest::newRow("one third small") << 1.0 / 3e6 << B("3.333333333333e-007");
}

void TestText::numberToText()
{
    QFETCH(double, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(B(::numberToText(value)), expected);
}

void TestText::integerToText()
{
    // Integer arguments print exactly; INT_MIN and LLONG_MIN are included because they have no
    // positive counterpart of the same type.
    QCOMPARE(B(::numberToText(0)), B("0"));
    QCOMPARE(B(::numberToText(-42)), B("-42"));
    QCOMPARE(B(::numberToText(INT_MIN)), B("-2147483648"));
    // The expected text comes from QByteArray::number, so the row holds whether long is 32 or 64
    // bits wide.
    QCOMPARE(B(::numberToText(LONG_MAX)), QByteArray::number(qint64(LONG_MAX)));
    QCOMPARE(B(::numberToText(LLONG_MIN)), B("-9223372036854775808"));
}

void TestText::smallHelpers()
{
    QCOMPARE(B(blankText(3)), B("   "));
    QCOMPARE(B(blankText(0)), B(""));
    // A negative count gives an empty text, as zero does.
    QCOMPARE(B(blankText(-2)), B(""));
    QCOMPARE(B(charFromCode(10)), B("\n"));
    QCOMPARE(B(charFromCode(65)), B("A"));
    // A code from 0x80 up still gives a single byte.
    QCOMPARE(B(charFromCode(0xB0)), B("\xB0"));
    // Bytes after a zero byte survive a load and a save.
    QCOMPARE(B(::bytesToText(fromBytes(B("ab\0cd")))), B("ab\0cd"));
    QCOMPARE(B(textToBytes(fromBytes(B("ab\0cd")))), B("ab\0cd"));
}

void TestText::cutToWholeChars_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("fits") << B("abc") << 5 << B("abc");
    QTest::newRow("exact") << (kZhong + kWen) << 4 << (kZhong + kWen);
    // Three bytes would end inside kWen, so the cut stops after kZhong.
    QTest::newRow("would split") << (kZhong + kWen) << 3 << kZhong;
    QTest::newRow("after ascii") << (B("a") + kZhong) << 2 << B("a");
    // The first character is two bytes wide, so a limit of 1 leaves nothing.
    QTest::newRow("ascii trail") << (kTrailA + "B") << 1 << B("");
    QTest::newRow("zero") << B("abc") << 0 << B("");
    QTest::newRow("negative") << B("abc") << -1 << B("");
    // B0 pairs with the first D6, so pairs run B0 D6, D0 D6 and so on; 40 bytes hold exactly 20 of
    // those pairs, the last ending in the D6 of the 20th kZhong.
    QTest::newRow("long run") << (B("\xB0") + kZhong.repeated(40)) << 40 << (B("\xB0") + kZhong.repeated(19) + "\xD6");
}

void TestText::cutToWholeChars()
{
    QFETCH(QByteArray, text);
    QFETCH(int, max);
    QFETCH(QByteArray, expected);
    QCOMPARE(B(::cutToWholeChars(fromBytes(text), max)), expected);
}

QTEST_APPLESS_MAIN(TestText)
#include "tst_text.moc"
