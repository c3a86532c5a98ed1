// Rewrites of a text a part at a time: whatever the part size, the edits
// applied to the text give what the rewrite gives on the whole text, a
// match that runs from one part into the next included; cancelling stops
// between parts.
#include <QtTest>

#include <random>

#include "partrewrite.h"
#include "text.h"
#include "textstore.h"

Q_DECLARE_METATYPE(PartRewrite)

namespace {

QByteArray Q(std::string_view s) { return QByteArray(s.data(), qsizetype(s.size())); }

// Line breaks of every form, GB18030 characters (two and four bytes), full-
// width letters, a lead byte with no trail, a zero byte.
std::string mixedText(unsigned seed, std::size_t size)
{
    static const std::string_view parts[] = {"abc", " ",  "\xD6\xD0\xCE\xC4", "\r\n", "\n", "\n\n", "\r",
                                             "\x81", "ab", "\xA3\xC1\xA3\xE2", "\x81\x30\x81\x30", "  x  ",
                                             std::string_view("\0", 1)};
    std::mt19937 rng(seed);
    std::string t;
    while (t.size() < size)
        t += parts[rng() % std::size(parts)];
    return t;
}

// The edits applied, back to front, to the text they were made on.
std::string applied(std::string text, const std::vector<PartEdit>& edits)
{
    for (auto e = edits.rbegin(); e != edits.rend(); ++e)
        text.replace(e->offset, e->removed, e->bytes);
    return text;
}

std::vector<PartEdit> editsOf(const std::string& text, const PartRewrite& rewrite, std::size_t partSize,
                              std::size_t from = 0, std::size_t to = std::string::npos)
{
    const TextStore store(text);
    std::vector<PartEdit> edits;
    const bool whole = rewriteInParts(
        store.freeze(), from, std::min(to, text.size()), rewrite, [&](PartEdit&& e) { edits.push_back(std::move(e)); },
        {}, partSize);
    if (!whole)
        qFatal("a rewrite without keepGoing stopped");
    return edits;
}

}  // namespace

class TestPartRewrite : public QObject {
    Q_OBJECT
private slots:
    void sameAsWhole_data();
    void sameAsWhole();
    void editsAreOrderedAndLeaveSameLinesAlone();
    void rangeOfTheText();
    void stopsBetweenParts();
    void inUtf8_data();
    void inUtf8();
};

void TestPartRewrite::sameAsWhole_data()
{
    QTest::addColumn<PartRewrite>("rewrite");
    QTest::addColumn<QByteArray>("expected");  // the whole-text rule, on text
    QTest::addColumn<QByteArray>("text");

    const std::string mixed = mixedText(7, 3000);
    const std::string longLine = std::string(5000, 'a') + "\r\n" + mixedText(8, 500);
    const std::string noBreakAtEnd = mixedText(9, 700) + "tail ab";
    for (const auto& [name, text] : {std::pair<const char*, std::string>{"mixed", mixed},
                                     {"a line longer than parts", longLine},
                                     {"no break at the end", noBreakAtEnd},
                                     {"empty", ""}}) {
        const auto row = [&, name = name, text = text](const char* rule, const PartRewrite& r, const std::string& whole) {
            QTest::addRow("%s, %s", rule, name) << r << Q(whole) << Q(text);
};
        row("toUpper", wholeParts(toUpper), toUpper(text));
        row("toFullWidth", wholeParts(toFullWidth), toFullWidth(text));
        row("toHalfWidth", wholeParts(toHalfWidth), toHalfWidth(text));
        row("replace ab", replacingParts("ab", "XYZ"), replaceText(text, "ab", "XYZ"));
        row("remove a Chinese word", replacingParts("\xD6\xD0\xCE\xC4", ""), replaceText(text, "\xD6\xD0\xCE\xC4", ""));
        // Matches across line breaks, and ones that overlap each other.
        row("replace across CR LF", replacingParts("c\r\nab", "-"), replaceText(text, "c\r\nab", "-"));
        row("replace blank lines", replacingParts("\n\n\n", "\n"), replaceText(text, "\n\n\n", "\n"));
        row("replace long match", replacingParts("\n" + std::string(300, 'a'), "#"),
            replaceText(text, "\n" + std::string(300, 'a'), "#"));
    }
}

void TestPartRewrite::sameAsWhole()
{
    QFETCH(PartRewrite, rewrite);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, text);
    const std::string t(text.constData(), std::size_t(text.size()));
    for (const std::size_t part : {1, 2, 7, 64, 1000, 1 << 20})
        QVERIFY2(Q(applied(t, editsOf(t, rewrite, part))) == expected, qPrintable(QString::number(part)));
}

void TestPartRewrite::editsAreOrderedAndLeaveSameLinesAlone()
{
    // Two changed lines far apart in one part: one edit between them; in
    // parts of their own: two edits, each only its line.
    const std::string text = "one\r\ntwo ab\r\n" + std::string(100, 'x') + "\r\nab\r\nend";
    const PartRewrite rewrite = replacingParts("ab", "AB");
    const std::vector<PartEdit> one = editsOf(text, rewrite, 1 << 20);
    QCOMPARE(one.size(), std::size_t(1));
    QCOMPARE(one[0].offset, std::size_t(5));
    QVERIFY(one[0].bytes.ends_with("AB\r\n"));
    const std::vector<PartEdit> parts = editsOf(text, rewrite, 16);
    QCOMPARE(parts.size(), std::size_t(2));
    QCOMPARE(Q(parts[0].bytes), QByteArray("two AB\r\n"));
    QCOMPARE(Q(parts[1].bytes), QByteArray("AB\r\n"));
    QVERIFY(parts[0].offset + parts[0].removed <= parts[1].offset);
    QCOMPARE(applied(text, parts), replaceText(text, "ab", "AB"));
    // Nothing to change: no edit at all.
    QVERIFY(editsOf(text, replacingParts("none", "x"), 7).empty());
}

void TestPartRewrite::rangeOfTheText()
{
    const std::string text = mixedText(11, 2000);
    const std::size_t from = text.find('\n', 300) + 1, to = text.find('\n', 1500) + 1;
    const std::string expected = text.substr(0, from) + toUpper(text.substr(from, to - from)) + text.substr(to);
    for (const std::size_t part : {5, 100, 4096})
        QCOMPARE(applied(text, editsOf(text, wholeParts(toUpper), part, from, to)), expected);
}

void TestPartRewrite::stopsBetweenParts()
{
    const std::string text = mixedText(12, 5000);
    const TextStore store(text);
    std::vector<PartEdit> edits;
    std::vector<std::size_t> asked;
    const bool whole = rewriteInParts(
        store.freeze(), 0, text.size(), wholeParts(toUpper), [&](PartEdit&& e) { edits.push_back(std::move(e)); },
        [&](std::size_t done) {
            asked.push_back(done);
            return done < 1000;
        },
        100);
    QVERIFY(!whole);
    QVERIFY(asked.back() >= 1000 && asked.back() < 1200);
    QVERIFY(std::is_sorted(asked.begin(), asked.end()));
    // What was done is a head of the whole rewrite.
    QVERIFY(!edits.empty());
    const PartEdit& last = edits.back();
    const std::string head = applied(text.substr(0, last.offset + last.removed), edits);
    QCOMPARE(head, toUpper(text.substr(0, last.offset + last.removed)));
}

        // A GB18030 rewrite on text held as UTF-8: each part converted for it
// and back, stray bytes kept as they were whatever their neighbours.
void TestPartRewrite::inUtf8_data()
{
    QTest::addColumn<QByteArray>("text");  // held as UTF-8
    QTest::addColumn<QByteArray>("upper");
    QTest::newRow("Chinese and Latin") << QByteArray("\xE4\xB8\xAD" "ab\ncd\n") << QByteArray("\xE4\xB8\xAD" "AB\nCD\n");
    // As GB18030 bytes E9 74 would be one character.
    QTest::newRow("stray bytes beside letters") << QByteArray("\xE9t\xE9\n") << QByteArray("\xE9T\xE9\n");
    // The text holds characters of the first private-use range the
    // bridge would take; the stray bytes go to another.
    QTest::newRow("private use in the text") << QByteArray("\xEE\x82\x81x\xFF\n")
                                             << QByteArray("\xEE\x82\x81X\xFF\n");
    QTest::newRow("a character kept as bytes") << QByteArray("\xE2\x80\xA8z") << QByteArray("\xE2\x80\xA8Z");
}
void TestPartRewrite::inUtf8()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, upper);
    TextStore store{text.toStdString()};
    store.setCodePage(CodePage::Utf8);
    const PartRewrite rewrite = inCodePage(wholeParts(toUpper), CodePage::Utf8);
    std::vector<PartEdit> edits;
    for (const std::size_t part : {std::size_t(1), std::size_t(4), kRewritePart}) {
        edits.clear();
        QVERIFY(rewriteInParts(store.freeze(), 0, store.size(), rewrite, [&](PartEdit&& e) { edits.push_back(std::move(e)); },
                               {}, part));
        std::string result = text.toStdString();
        for (auto e = edits.rbegin(); e != edits.rend(); ++e)
            result.replace(e->offset, e->removed, e->bytes);
        QCOMPARE(QByteArray::fromStdString(result), upper);
    }
}

QTEST_GUILESS_MAIN(TestPartRewrite)
#include "tst_partrewrite.moc"
