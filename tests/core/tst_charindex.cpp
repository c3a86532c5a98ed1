// Character offsets over GB18030 bytes against a character-at-a-time walk of
// the whole text: counts, both directions at every byte and character, line
// starts, after edits (seams included), for texts that the count takes 64
// bytes at a time and those it must walk. Marks are set closer than in use,
// so that every lookup and edit meets several.
#include <QtTest>

#include <random>
#include <string>
#include <vector>

#include "charindex.h"
#include "codec.h"
#include "textstore.h"
#include "unitstops.h"

namespace {

// The characters of the store as a decoder reads them, seams kept.
struct Walked {
    std::vector<std::size_t> start;  // byte of each character
    std::vector<std::size_t> before;  // UTF-16 units before it
    std::size_t units = 0;
};

Walked walk(const TextStore& store)
{
    const std::string text = store.text();
    const UnitStops stops = UnitStops::of(store, 0, text.size());
    Walked w;
    for (std::size_t at = 0; at < text.size();) {
        const codec::Char c = unitstops::decodeOne(text.data() + at, text.size() - at, at, stops);
        w.start.push_back(at);
        w.before.push_back(w.units);
        w.units += c.cp > 0xFFFF ? 2 : 1;
        at += c.length;
    }
    return w;
}

// Every answer of the index against the walk; "" when they agree. With
// every, each byte and character offset is asked, else a spread of them.
QString compare(const TextStore& store, const CharIndex& ix, bool every = true)
{
    const Walked w = walk(store);
    if (ix.count() != w.units)
        return QStringLiteral("count %1, walked %2").arg(ix.count()).arg(w.units);
    if (w.units != codec::decode(store.text(), true).size() && UnitStops::of(store, 0, store.size()).empty())
        return QStringLiteral("the walk disagrees with the decoder");
    const std::size_t step = every ? 1 : std::max<std::size_t>(1, store.size() / 3000);
    std::size_t k = 0;  // the character holding or starting at byte b
    for (std::size_t b = 0; b <= store.size(); b += step) {
        while (k < w.start.size() && w.start[k] < b)
            ++k;
        // Down: the characters wholly before b; Up: those that start before it.
        const std::size_t up = k < w.start.size() ? w.before[k] : w.units;
        std::size_t down = up;
        if (k > 0) {
            const std::size_t prevEnd = k < w.start.size() ? w.start[k] : store.size();
            if (prevEnd > b)  // b falls inside character k - 1
                down = w.before[k - 1];
        }
        if (ix.charOf(b) != down || ix.charOf(b, CharIndex::Round::Up) != up)
            return QStringLiteral("byte %1: %2/%3, walked %4/%5")
                .arg(b)
                .arg(ix.charOf(b))
                .arg(ix.charOf(b, CharIndex::Round::Up))
                .arg(down)
                .arg(up);
    }
    k = 0;
    for (std::size_t u = 0; u <= w.units + 1; u += step) {
        while (k + 1 < w.before.size() && w.before[k + 1] <= u)
            ++k;
        CharIndex::Place want{store.size(), 0};
        if (u < w.units)
            want = {w.start[k], u - w.before[k]};
        const CharIndex::Place got = ix.placeOf(u);
        if (got.byte != want.byte || got.into != want.into)
            return QStringLiteral("character %1: byte %2 +%3, walked %4 +%5")
                .arg(u)
                .arg(got.byte)
                .arg(got.into)
                .arg(want.byte)
                .arg(want.into);
    }
    for (std::size_t line = 0; line <= store.lineCount(); line += step) {
        const std::size_t start = store.lineStart(line);
        const auto it = std::lower_bound(w.start.begin(), w.start.end(), start);
        const std::size_t want = it == w.start.end() ? w.units : w.before[std::size_t(it - w.start.begin())];
        if (ix.lineStartChar(line) != want)
            return QStringLiteral("line %1 starts at %2, walked %3").arg(line).arg(ix.lineStartChar(line)).arg(want);
    }
    return {};
}

// Pieces that meet every rule of the count: pairs, four-byte characters in
// and beyond the BMP, bytes that start none (alone and as would-be leads
// before a byte no pair takes), CR LF, lone CR and LF, a zero byte.
const std::vector<std::string> kPieces = {
    "a",        "word ",   "\xD6\xD0", "\xB0\xA1\xCE\xC4", "\x95\x32\x82\x36", "\x81\x30\x81\x30", "\xFF",
    "\x80",     "\x81",    "\x81\x7F", "\x81\x30",          "\xFE\xFE",         "\r\n",              "\r",
    "0123",    std::string(1, '\0'), "\xA3\xAC",
};

std::string randomText(std::mt19937& rng, std::size_t size, int lineFeedOneIn)
{
    std::string t;
    while (t.size() < size) {
        t += kPieces[rng() % kPieces.size()];
        if (rng() % unsigned(lineFeedOneIn) == 0)
            t += '\n';
    }
    return t;
}

}  // namespace

class TestCharIndex : public QObject {
    Q_OBJECT
private slots:
    void everyPair();
    void matchesTheWalk_data();
    void matchesTheWalk();
    void followsEdits();
    void editEndsACharacterStartBeforeIt();
};

// Each lead byte with each byte after it, at every place in a block: the
// fast count takes a pair for a character only where the decoder does.
void TestCharIndex::everyPair()
{
    std::string t;
    for (int lead = 0x7E; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            t += char(lead);
            t += char(trail);
            t += trail % 7 == 0 ? "\xB0\xA1" : "b";  // moves the pairs along the blocks
        }
        t += '\n';
    }
    TextStore store(t);
    CharIndex ix(store, 256);
    QCOMPARE(compare(store, ix), QString());
}

void TestCharIndex::matchesTheWalk_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("lineFeedOneIn");  // an LF after one piece in so many
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("markBytes");
    QTest::newRow("short lines") << 20000 << 20 << 1 << 300;
    QTest::newRow("long lines") << 60000 << 2000 << 2 << 300;
    QTest::newRow("past a read chunk") << 200000 << 300 << 3 << 1000;
    QTest::newRow("one line past a read chunk, marks as in use") << 150000 << 1000000 << 4
                                                                 << int(CharIndex::kMarkBytes);
}

void TestCharIndex::matchesTheWalk()
{
    QFETCH(int, size);
    QFETCH(int, lineFeedOneIn);
    QFETCH(int, seed);
    QFETCH(int, markBytes);
    std::mt19937 rng{std::uint32_t(seed)};
    std::string t = randomText(rng, std::size_t(size), lineFeedOneIn);
    // Plain runs, so that blocks are taken fast between the rare pieces.
    for (std::size_t at = 0; at < t.size(); at += 500 + rng() % 500)
        t.insert(at, rng() % 2 ? std::string(100 + rng() % 200, 'x') : std::string(200, '\xC4'));
    // A CR at every place of a block, with its LF in the next.
    for (int k = 0; k < 130; ++k)
        t += std::string(std::size_t(k), 'c') + "\r\n" + std::string(std::size_t(k), '\xB1');
    TextStore store(t);
    CharIndex ix(store, std::size_t(markBytes));
    QCOMPARE(compare(store, ix, t.size() < 100000), QString());
}

// Edits before, between and across marks, joining and splitting characters
// and CR LF, with seams that keep a byte its own character, and
// their undo and redo; the store then holds many pieces.
void TestCharIndex::followsEdits()
{
    std::mt19937 rng(11);
    std::string t = randomText(rng, 30000, 40);
    t += std::string(9000, '\xD6');  // lead bytes: an edit in them shifts the pairs past many marks
    TextStore store(t);
    CharIndex ix(store, 256);
    for (int step = 0; step < 200; ++step) {
        const std::size_t size = store.size();
        const std::uint64_t revision = store.revision();
        const std::size_t at = rng() % (size + 1);
        switch (rng() % 6) {
        case 0:
        case 1:
            store.insert(at, kPieces[rng() % kPieces.size()]);
            break;
        case 2:
            store.remove(at, 1 + rng() % 300);
            break;
        case 3:
            store.replace(at, rng() % 3, kPieces[rng() % kPieces.size()], {rng() % 2 == 0, rng() % 2 == 0});
            break;
        case 4:
            store.undo();
            break;
        case 5:
            store.redo();
            break;
        }
        if (store.revision() == revision)
            continue;
        const TextStore::Span change = store.lastChange();
        ix.edited(change.offset, change.removed, change.inserted);
        if (step % 20 == 19 || step < 5) {
            const QString wrong = compare(store, ix, false);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(wrong)));
        }
    }
    QCOMPARE(compare(store, ix), QString());
}

// "\x81\x30" is two characters (a stray byte and a digit) until "\x81\x30"
// follows it and the four bytes are one character: an edit after the digit
// makes it no character start, and a mark there must go.
void TestCharIndex::editEndsACharacterStartBeforeIt()
{
    std::string t;
    for (int i = 0; i < 600; ++i)
        t += "\x81\x30 ";
    for (const std::size_t markBytes : {5, 7, 8}) {
        TextStore store(t);
        CharIndex ix(store, markBytes);
        for (std::size_t space = 2; space < t.size(); space += 3 * 37) {
            store.replace(space, 1, "\x81\x30");
            ix.edited(space, 1, 2);
            const QString wrong = compare(store, ix);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("marks every %1, at %2: %3").arg(markBytes).arg(space).arg(wrong)));
        }
    }
}

QTEST_GUILESS_MAIN(TestCharIndex)
#include "tst_charindex.moc"
