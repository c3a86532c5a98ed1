// Finding a text: the case rule, character boundaries of one, two and four
// bytes, wrapping in both directions, and the same answers over a store
// whose pieces split the matches.
#include <QtTest>

#include <random>
#include <set>

#include "codec.h"
#include "search.h"
#include "testing.h"
#include "textstore.h"

namespace {

// The answer as the table writes it: offset, then "w" when wrapped; "-" for none.
QString shown(const std::optional<SearchHit>& h)
{
    return h ? QString::number(h->offset) + (h->wrapped ? QStringLiteral("w") : QString()) : QStringLiteral("-");
}

// A store holding text in pieces of at most `piece` bytes, each inserted
// on its own, so that matches cross piece boundaries.
TextStore piecewise(std::string_view text, std::size_t piece)
{
    TextStore s;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        s.insert(s.size(), text.substr(at, piece));
        s.markStepBoundary();
    }
    return s;
}

// The rule written plainly: every character boundary from a walk over the
// whole text, then a character-by-character comparison at each.
std::vector<std::size_t> referenceMatches(std::string_view text, std::string_view sought)
{
    const auto walk = [](std::string_view t) {
        std::vector<std::size_t> starts;
        for (std::size_t i = 0; i < t.size(); i += codec::decodeOne(t.data() + i, t.size() - i).length)
            starts.push_back(i);
        starts.push_back(t.size());
        return starts;
    };
    const std::vector<std::size_t> bounds = walk(text);
    const std::set<std::size_t> boundary(bounds.begin(), bounds.end());
    const std::vector<std::size_t> chars = walk(sought);
    bool capital = false;
    for (std::size_t k = 0; k + 1 < chars.size(); ++k)
        capital |= sought[chars[k]] >= 'A' && sought[chars[k]] <= 'Z';
    std::vector<std::size_t> out;
    for (const std::size_t s : bounds) {
        if (sought.empty() || s + sought.size() > text.size() || !boundary.count(s + sought.size()))
            continue;
        bool same = text.substr(s, sought.size()).size() == sought.size();
        for (std::size_t k = 0; same && k + 1 < chars.size(); ++k) {
            const std::size_t a = chars[k], n = chars[k + 1] - a;
            const std::string_view x = text.substr(s + a, n), y = sought.substr(a, n);
            const bool letter = n == 1 && std::isalpha(static_cast<unsigned char>(y[0]));
            same = letter && !capital ? std::tolower(x[0]) == std::tolower(y[0]) : x == y;
        }
        if (same)
            out.push_back(s);
    }
    return out;
}

// Every match a scan reports, going by stretches of the given size.
std::vector<std::size_t> scanned(const TextStore& store, const SearchPattern& p, std::size_t stretch)
{
    std::vector<std::size_t> out;
    MatchScan scan(store, p);
    while (scan.advance(stretch, [&](std::size_t at) {
        out.push_back(at);
        return true;
    })) {
    }
    return out;
}

}  // namespace

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void search_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("sought");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("previous");
        // 中 is D6 D0; 81 41 is a character whose trail byte is 'A'; 81 30 81 30
        // a four-byte character whose second and fourth bytes are '0'.
        QTest::newRow("forward and back") << B("one two one") << B("one") << 4 << "8" << "0";
        QTest::newRow("wraps at the end") << B("one two") << B("one") << 1 << "0w" << "0";
        QTest::newRow("wraps at the start") << B("two one") << B("one") << 2 << "4" << "4w";
        QTest::newRow("only itself") << B("xx one xx") << B("one") << 6 << "3w" << "3";
        QTest::newRow("none") << B("abc") << B("abd") << 0 << "-" << "-";
        QTest::newRow("longer than the text") << B("ab") << B("abc") << 0 << "-" << "-";
        QTest::newRow("empty text sought") << B("ab") << B("") << 0 << "-" << "-";
        QTest::newRow("lower finds upper") << B("x HeLLo") << B("hello") << 0 << "2" << "2w";
        QTest::newRow("a capital is exact") << B("hello Hello") << B("Hello") << 0 << "6" << "6w";
        QTest::newRow("a capital is exact, none") << B("hello HELLO") << B("Hello") << 0 << "-" << "-";
        QTest::newRow("spaces are part of it") << B("a  b a b") << B("a b") << 0 << "5" << "5w";
        QTest::newRow("not a trail byte") << B("\x81\x41" "a") << B("a") << 0 << "2" << "2w";
        QTest::newRow("not a trail byte, capital") << B("\x81\x41" "A") << B("A") << 0 << "2" << "2w";
        QTest::newRow("trail never folds") << B("\x81\x41") << B("\x81\x61") << 0 << "-" << "-";
        QTest::newRow("not across two characters") << B("\xD6\xD0\xD6\xD0") << B("\xD0\xD6") << 0 << "-" << "-";
        QTest::newRow("hanzi") << B("\xD6\xD0\xCE\xC4\xD6\xD0") << B("\xD6\xD0") << 2 << "4" << "0";
        QTest::newRow("inside a four-byte character") << B("\x81\x30\x81\x30" "0") << B("0") << 0 << "4" << "4w";
        QTest::newRow("four-byte character whole") << B("a\x81\x30\x81\x30") << B("\x81\x30\x81\x30") << 0 << "1"
                                                   << "1w";
        QTest::newRow("not the LF of CR LF") << B("a\r\nb") << B("\nb") << 0 << "-" << "-";
        QTest::newRow("after a stray lead byte") << B("\x80" "ab") << B("ab") << 0 << "1" << "1w";
        QTest::newRow("long run before it") << QByteArray("\xD6\xD0").repeated(500) + B("x") << B("x") << 0 << "1000"
                                            << "1000w";
        QTest::newRow("overlapping") << B("aaaa") << B("aa") << 1 << "1" << "0";
    }
    void search()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, sought);
        QFETCH(int, from);
        QFETCH(QString, next);
        QFETCH(QString, previous);
        const SearchPattern p(V(sought));
        QCOMPARE(shown(findNext(V(text), p, std::size_t(from))), next);
        QCOMPARE(shown(findPrevious(V(text), p, std::size_t(from))), previous);
        for (const std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(3)}) {
            const TextStore store = piecewise(V(text), piece);
            QCOMPARE(shown(findNext(store, p, std::size_t(from))), next);
            QCOMPARE(shown(findPrevious(store, p, std::size_t(from))), previous);
        }
    }

    // Texts of the bytes the rule turns on, with sought texts cut from them:
    // every match the search reports, walking forward, is the reference's.
    void agreesWithTheRuleWrittenPlainly()
    {
        const std::vector<std::string> alphabet = {"a", "A", "b", "0", " ", "\r", "\n", "\r\n", "\xD6\xD0",
                                                   "\x81\x41", "\x81\x30\x81\x30", "\x81", "\xD0"};
        std::mt19937 rng(7);
        for (int round = 0; round < 400; ++round) {
            std::string text;
            const int n = 1 + int(rng() % 40);
            for (int i = 0; i < n; ++i)
                text += alphabet[rng() % alphabet.size()];
            const std::size_t at = rng() % text.size();
            std::string sought = text.substr(at, 1 + rng() % std::min<std::size_t>(6, text.size() - at));
            if (rng() % 2)
                for (char& c : sought)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
            const SearchPattern p(sought);
            const std::vector<std::size_t> expected = referenceMatches(text, sought);
            const TextStore store = piecewise(text, 1 + rng() % 4);
            const QByteArray where = QByteArray::fromStdString(text).toHex() + " / " + QByteArray::fromStdString(sought).toHex();
            // From every character boundary (where a caret can be): the next
            // match at or after it and the last one before it, else wrapped.
            std::vector<std::size_t> found;
            for (std::size_t from = 0; from <= text.size();
                 from += from < text.size() ? codec::decodeOne(text.data() + from, text.size() - from).length : 1) {
                const auto next = findNext(text, p, from);
                QVERIFY2(shown(findNext(store, p, from)) == shown(next), where);
                if (next && !next->wrapped && next->offset == from)
                    found.push_back(from);
                const auto before = std::lower_bound(expected.begin(), expected.end(), from);
                const QString previous = expected.empty()        ? QStringLiteral("-")
                                         : before != expected.begin() ? QString::number(*std::prev(before))
                                                                      : QString::number(expected.back()) + "w";
                QVERIFY2(shown(findPrevious(text, p, from)) == previous, where);
                QVERIFY2(shown(findPrevious(store, p, from)) == previous, where);
            }
            QVERIFY2(found == expected, where);
            // The scan a stretch at a time: the same matches, less those
            // that overlap one taken before them.
            std::vector<std::size_t> apart;
            for (const std::size_t at : expected)
                if (apart.empty() || at >= apart.back() + sought.size())
                    apart.push_back(at);
            QVERIFY2(scanned(store, p, 1 + rng() % 8) == apart, where);
        }
    }

    // The case rules, full-width letters among them, and the scan of
    // matches that do not overlap, whatever the stretches it goes by.
    void caseRulesAndScan_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("sought");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QList<int>>("matches");
        const int smart = int(CaseRule::Smart), exact = int(CaseRule::Exact), ignore = int(CaseRule::Ignore);
        const QByteArray mixed = B("Error ERROR error");
        QTest::newRow("ignore: every case") << mixed << B("Error") << ignore << QList<int>{0, 6, 12};
        QTest::newRow("exact: the one") << mixed << B("error") << exact << QList<int>{12};
        QTest::newRow("smart: a capital is exact") << mixed << B("ERROR") << smart << QList<int>{6};
        QTest::newRow("smart: lower finds all") << mixed << B("error") << smart << QList<int>{0, 6, 12};
        // ＡＢｃ and ａｂＣ, then ｂ alone.
        const QByteArray wide = B("\xA3\xC1\xA3\xC2\xA3\xE3 \xA3\xE1\xA3\xE2\xA3\xC3 \xA3\xE2");
        QTest::newRow("ignore: full-width letters") << wide << B("\xA3\xE1\xA3\xE2\xA3\xE3") << ignore
                                                    << QList<int>{0, 7};
        QTest::newRow("smart: full-width lower") << wide << B("\xA3\xE2") << smart << QList<int>{2, 9, 14};
        QTest::newRow("smart: full-width capital") << wide << B("\xA3\xC2") << smart << QList<int>{2};
        QTest::newRow("exact: full-width") << wide << B("\xA3\xE2") << exact << QList<int>{9, 14};
        // 埃 then 立 (B0 A3, C1 A2): A3 C1 sits across the two.
        QTest::newRow("no full-width letter across characters") << B("\xB0\xA3\xC1\xA2") << B("\xA3\xE1") << ignore
                                                                 << QList<int>{};
        QTest::newRow("ignore: not the trail byte of 丂") << B("\x81\x41" "A") << B("a") << ignore << QList<int>{2};
        QTest::newRow("apart, never overlapping") << B("aaaaa") << B("aa") << exact << QList<int>{0, 2};
        QTest::newRow("nothing to find") << B("abc") << B("") << exact << QList<int>{};
    }
    void caseRulesAndScan()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, sought);
        QFETCH(int, rule);
        QFETCH(QList<int>, matches);
        const SearchPattern p(V(sought), CaseRule(rule));
        const std::vector<std::size_t> expected(matches.begin(), matches.end());
        for (const std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(100)}) {
            const TextStore store = piecewise(V(text), piece);
            for (const std::size_t stretch : {std::size_t(1), std::size_t(2), std::size_t(5), std::size_t(1000)})
                QCOMPARE(scanned(store, p, stretch), expected);
            if (!expected.empty())
                QCOMPARE(findNext(store, p, 0)->offset, expected.front());
        }
    }

    // The same rules in text held as UTF-8: full-width letters fold though
    // their cases differ in two bytes, and a match never starts inside a
    // character of up to four bytes.
    void caseRulesAndScanInUtf8_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("sought");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QList<int>>("matches");
        const int smart = int(CaseRule::Smart), exact = int(CaseRule::Exact), ignore = int(CaseRule::Ignore);
        // Ａ ａ ！ ｡ (EF BC A1, EF BD 81, EF BC 81, EF BD A1): the last two
        // share the bytes the folding masks with the letters.
        const QByteArray wide = B("\xEF\xBC\xA1 \xEF\xBD\x81 \xEF\xBC\x81 \xEF\xBD\xA1");
        QTest::newRow("ignore: full-width a") << wide << B("\xEF\xBD\x81") << ignore << QList<int>{0, 4};
        QTest::newRow("smart: full-width capital") << wide << B("\xEF\xBC\xA1") << smart << QList<int>{0};
        QTest::newRow("exact: full-width small") << wide << B("\xEF\xBD\x81") << exact << QList<int>{4};
        QTest::newRow("ASCII letters fold") << B("Ab aB") << B("ab") << smart << QList<int>{0, 3};
        QTest::newRow("not inside 中") << B("\xE4\xB8\xAD\xB8\xAD") << B("\xB8\xAD") << exact << QList<int>{3};
        QTest::newRow("not inside an emoji") << B("\xF0\x9F\x98\x80") << B("\x98\x80") << exact << QList<int>{};
        QTest::newRow("Chinese") << B("\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD") << B("\xE4\xB8\xAD") << smart
                                 << QList<int>{0, 6};
    }
    void caseRulesAndScanInUtf8()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, sought);
        QFETCH(int, rule);
        QFETCH(QList<int>, matches);
        const SearchPattern p(V(sought), CaseRule(rule), CodePage::Utf8);
        const std::vector<std::size_t> expected(matches.begin(), matches.end());
        for (const std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(100)}) {
            TextStore store = piecewise(V(text), piece);
            store.setCodePage(CodePage::Utf8);
            for (const std::size_t stretch : {std::size_t(1), std::size_t(2), std::size_t(1000)})
                QCOMPARE(scanned(store, p, stretch), expected);
        }
    }

    // A filter passes over the matches it refuses, both ways, and in a scan.
    void filterRefusesMatches()
    {
        const TextStore store = piecewise("ab ab ab", 2);
        const SearchPattern p("ab");
        const MatchFilter notSecond = [](std::size_t at, std::size_t length) { return at != 3 && length == 2; };
        QCOMPARE(shown(findNext(store, p, 1, notSecond)), QStringLiteral("6"));
        QCOMPARE(shown(findPrevious(store, p, 6, notSecond)), QStringLiteral("0"));
        QCOMPARE(shown(findNext(store, p, 7, [](std::size_t, std::size_t) { return false; })), QStringLiteral("-"));
        MatchScan scan(store, p, 0, notSecond);
        std::vector<std::size_t> seen;
        while (scan.advance(3, [&](std::size_t at) {
            seen.push_back(at);
            return true;
        })) {
        }
        QCOMPARE(seen, (std::vector<std::size_t>{0, 6}));
        // Stopping early resumes after the match it stopped at.
        MatchScan stopping(store, p);
        QVERIFY(stopping.advance(100, [](std::size_t) { return false; }));
        QCOMPARE(stopping.position(), std::size_t(2));
    }
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
