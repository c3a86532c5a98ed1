// The wrap model: break positions at a width (after spaces, around
// ideographs, anywhere in a long word), the display <-> logical line
// lookups, and a seeded random walk of edits in which the incrementally
// updated model must equal one built afresh after every step (or, with long
// lines laid out in parts, agree with it wherever it is asked).
#include <QtTest>

#include <cmath>
#include <map>
#include <random>

#include "codec.h"
#include "textstore.h"
#include "textstore_model.h"
#include "wrapmodel.h"

using storemodel::Model;
using storemodel::Op;
using storemodel::OpKind;

namespace {

std::string S(const QByteArray& b) { return std::string(b.constData(), std::size_t(b.size())); }
QByteArray Q(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

// ASCII 1, a byte that starts no character 1.5, any other character 2.
double advance(char32_t c)
{
    if (c >= 0xF700 && c <= 0xF7FF)
        return 1.5;
    return c < 0x80 ? 1.0 : 2.0;
}

// The display lines' bytes joined by '|'.
QByteArray shown(const TextStore& store, const WrapModel& wrap)
{
    QByteArray out;
    for (const WrapModel::DisplayLine& d : wrap.displayLines())
        out += Q(store.bytes(d.start, d.end - d.start)) + '|';
    out.chop(1);
    return out;
}

// "" when the lookups agree with the list of all display lines, else what
// differs.
std::string lookupMismatch(const WrapModel& wrap, const TextStore& store)
{
    const std::vector<WrapModel::DisplayLine> all = wrap.displayLines();
    if (all.size() != wrap.displayLineCount())
        return "displayLineCount " + std::to_string(wrap.displayLineCount()) + " != " + std::to_string(all.size());
    std::size_t first = 0;
    for (std::size_t line = 0; line < store.lineCount(); ++line) {
        if (wrap.firstDisplayLine(line) != first)
            return "firstDisplayLine(" + std::to_string(line) + ")";
        first += wrap.displayLinesOf(line);
    }
    if (first != all.size())
        return "displayLinesOf sums to " + std::to_string(first);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!(wrap.displayLine(i) == all[i]))
            return "displayLine(" + std::to_string(i) + ")";
    return {};
}

// "" when the display lines holding a few offsets, and the checkpoints
// before them, are those of the fresh model; asking lays out in part.
template <class Pick>
std::string partMismatch(const WrapModel& wrap, const WrapModel& fresh, const TextStore& store, Pick pick)
{
    for (int i = 0; i < 4; ++i) {
        const std::size_t offset = pick(store.size() + 1);
        const bool atLineEnd = pick(2) == 0;
        if (!(wrap.displayLine(wrap.displayLineAt(offset, atLineEnd)) ==
              fresh.displayLine(fresh.displayLineAt(offset, atLineEnd))))
            return "display line at " + std::to_string(offset) + (atLineEnd ? " (at its end)" : "");
        if (wrap.checkpointBefore(offset).offset != fresh.checkpointBefore(offset).offset)
            return "checkpoint before " + std::to_string(offset);
    }
    return {};
}

// Short pieces of every kind the walk must handle: hanzi, a four-byte
// character, invalid and truncated sequences, a zero byte, every line break
// form, tabs, and long runs of plain text.
std::string mixedText(std::mt19937& rng, std::size_t size)
{
    static const std::string_view parts[] = {"abc", " ", "\xD6\xD0\xCE\xC4", "\x81\x30\x81\x30", "\r\n", "\n", "\r",
                                             "\x81", "\x80", "\x30", std::string_view("\0", 1), "xyz12", "\t", "a\tb",
                                             "the quick brown fox jumps over the lazy dog, again and again "};
    std::string t;
    while (t.size() < size)
        t += parts[rng() % std::size(parts)];
    return t;
}

}  // namespace

class TestWrapModel : public QObject {
    Q_OBJECT

private slots:
    void breaks_data();
    void breaks();
    void widthAndAdvanceChanges();
    void editAtTheRightPlace_data();
    void editAtTheRightPlace();
    void randomWalk_data();
    void randomWalk();
    void longLineInParts();
    void wrapWithInsertedAsTypedText_data();
    void wrapWithInsertedAsTypedText();
    void helperThread_data();
    void helperThread();
    void fitAtOnceAgreesWithTheWalk_data();
    void fitAtOnceAgreesWithTheWalk();
    void checkpointsHoldAcrossEdits_data();
    void checkpointsHoldAcrossEdits();
};

namespace {

// A random seed each run (QIRUN_WRAP_SEED replays one), and each seed that
// ever found a fault, kept.
void seedRows(std::initializer_list<std::uint32_t> failedOnce)
{
    QTest::addColumn<std::uint32_t>("seed");
    const QByteArray env = qgetenv("QIRUN_WRAP_SEED");
    QTest::newRow("random seed") << (env.isEmpty() ? std::random_device{}() : env.toUInt());
    for (const std::uint32_t seed : failedOnce)
        QTest::addRow("seed %u", seed) << seed;
}

}  // namespace

void TestWrapModel::breaks_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("width");
    QTest::addColumn<QByteArray>("lines");

    QTest::newRow("ascii") << QByteArray("abcdefg") << 3.0 << QByteArray("abc|def|g");
    QTest::newRow("exact fit") << QByteArray("abc") << 3.0 << QByteArray("abc");
    QTest::newRow("fractional width") << QByteArray("abcdefg") << 2.5 << QByteArray("ab|cd|ef|g");
    QTest::newRow("lines break after spaces") << QByteArray("ab cd ef") << 4.0 << QByteArray("ab |cd |ef");
    QTest::newRow("spaces hang past the width") << QByteArray("ab    cd") << 3.0 << QByteArray("ab    |cd");
    QTest::newRow("a word longer than the width") << QByteArray("a bcdefg") << 3.0 << QByteArray("a |bcd|efg");
    QTest::newRow("no break before closing punctuation") << QByteArray("ab\xD6\xD0\xA3\xAC") << 4.0
                                                         << QByteArray("ab|\xD6\xD0\xA3\xAC");
    QTest::newRow("no break after opening punctuation") << QByteArray("\xD6\xD0\xA3\xA8\xCE\xC4") << 4.0
                                                        << QByteArray("\xD6\xD0|\xA3\xA8\xCE\xC4");
    QTest::newRow("hanzi") << QByteArray("\xD6\xD0\xCE\xC4\xD6\xD0") << 4.0
                           << QByteArray("\xD6\xD0\xCE\xC4|\xD6\xD0");
    QTest::newRow("hanzi after ascii") << QByteArray("a\xD6\xD0" "b") << 3.0 << QByteArray("a\xD6\xD0|b");
    QTest::newRow("hanzi would pass") << QByteArray("ab\xD6\xD0") << 3.0 << QByteArray("ab|\xD6\xD0");
    QTest::newRow("wider than the width") << QByteArray("a\xD6\xD0\xCE\xC4" "b") << 1.0
                                          << QByteArray("a|\xD6\xD0|\xCE\xC4|b");
    QTest::newRow("four-byte character") << QByteArray("a\x81\x30\x81\x30" "b") << 2.0
                                         << QByteArray("a|\x81\x30\x81\x30|b");
    QTest::newRow("invalid bytes") << QByteArray("a\x80\x80") << 3.0 << QByteArray("a\x80|\x80");
    QTest::newRow("lead byte before a line break") << QByteArray("ab\x81\ncd") << 3.0 << QByteArray("ab|\x81\n|cd");
    QTest::newRow("zero byte") << QByteArray("ab\0c", 4) << 3.0 << QByteArray("ab|\0c", 5);
    QTest::newRow("empty text") << QByteArray() << 3.0 << QByteArray();
    QTest::newRow("empty lines") << QByteArray("\n\n") << 3.0 << QByteArray("\n|\n|");
    QTest::newRow("line breaks take no width") << QByteArray("abc\r\ndef\n") << 3.0 << QByteArray("abc\r\n|def\n|");
    QTest::newRow("a lone CR is a character") << QByteArray("ab\rc") << 3.0 << QByteArray("ab|\rc");
    QTest::newRow("a line that fits, then one that does not") << QByteArray("a\xD6\xD0\nabcd\n") << 3.0
                                                               << QByteArray("a\xD6\xD0\n|abc|d\n|");
    QTest::newRow("a short line over the width by its spaces") << QByteArray("ab   \r\ncd") << 3.0
                                                                << QByteArray("ab   \r\n|cd");
    // After a break, the rest of the line fits only if what the new display
    // line already holds is counted.
    QTest::newRow("the rest after a break") << QByteArray("abc defghij\n") << 5.0 << QByteArray("abc |defgh|ij\n|");
    QTest::newRow("the rest after a break fits") << QByteArray("abc defg\n") << 5.0 << QByteArray("abc |defg\n|");
    QTest::newRow("wrap off") << QByteArray("abcdefg\nhi") << 0.0 << QByteArray("abcdefg\n|hi");
    QTest::newRow("negative width") << QByteArray("abcdefg") << -5.0 << QByteArray("abcdefg");
}

void TestWrapModel::breaks()
{
    QFETCH(QByteArray, text);
    QFETCH(double, width);
    QFETCH(QByteArray, lines);
    const TextStore store{S(text)};
    const WrapModel wrap(store, advance, width);
    QCOMPARE(shown(store, wrap), lines);
    QCOMPARE(QString::fromStdString(lookupMismatch(wrap, store)), QString());
}

void TestWrapModel::widthAndAdvanceChanges()
{
    const TextStore store{std::string("abcdef\n\xD6\xD0\xD6\xD0")};
    WrapModel wrap(store, advance, 0);
    QCOMPARE(wrap.displayLineCount(), std::size_t(2));
    wrap.setWidth(2);
    QCOMPARE(shown(store, wrap), QByteArray("ab|cd|ef\n|\xD6\xD0|\xD6\xD0"));
    wrap.setAdvance([](char32_t c) { return c < 0x80 ? 0.5 : 1.0; });
    QCOMPARE(shown(store, wrap), QByteArray("abcd|ef\n|\xD6\xD0\xD6\xD0"));
    wrap.setWidth(0);
    QCOMPARE(shown(store, wrap), QByteArray("abcdef\n|\xD6\xD0\xD6\xD0"));
}

// Edits whose effect reaches past the edited bytes: a byte that joins its
// neighbour into a character, a CR that meets an LF, line breaks added and
// taken away; each must end as a fresh layout of the new text.
void TestWrapModel::editAtTheRightPlace_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<QByteArray>("lines");

    QTest::newRow("typing shifts later breaks") << QByteArray("abcdefgh") << 1 << 0 << QByteArray("x")
                                                << QByteArray("axb|cde|fgh");
    QTest::newRow("lead byte joins the next byte") << QByteArray("ab\xD0\xD6\xD0") << 2 << 0 << QByteArray("\xD6")
                                                   << QByteArray("ab|\xD6\xD0|\xD6\xD0");
    QTest::newRow("removal splits a character") << QByteArray("abc\xD6\xD0\xD6\xD0") << 3 << 1 << QByteArray()
                                                << QByteArray("abc|\xD0\xD6|\xD0");
    QTest::newRow("four-byte character completed") << QByteArray("a\x81\x30\x81z") << 4 << 1 << QByteArray("\x30")
                                                   << QByteArray("a\x81\x30\x81\x30");
    QTest::newRow("CR meets LF") << QByteArray("abc\rx\ndef") << 4 << 1 << QByteArray()
                                 << QByteArray("abc\r\n|def");
    QTest::newRow("insertion between CR and LF") << QByteArray("ab\r\ncd") << 3 << 0 << QByteArray("e")
                                                 << QByteArray("ab|\re\n|cd");
    QTest::newRow("line break inserted") << QByteArray("abcdefg\nxy") << 2 << 0 << QByteArray("\n")
                                         << QByteArray("ab\n|cde|fg\n|xy");
    QTest::newRow("line breaks removed") << QByteArray("ab\ncd\nefgh") << 1 << 5 << QByteArray()
                                         << QByteArray("aef|gh");
    QTest::newRow("at the end") << QByteArray("abc\n") << 4 << 0 << QByteArray("defg")
                                << QByteArray("abc\n|def|g");
}

void TestWrapModel::editAtTheRightPlace()
{
    QFETCH(QByteArray, text);
    QFETCH(int, offset);
    QFETCH(int, removed);
    QFETCH(QByteArray, inserted);
    QFETCH(QByteArray, lines);
    TextStore store{S(text)};
    WrapModel wrap(store, advance, 3);
    wrap.complete();
    store.replace(std::size_t(offset), std::size_t(removed), S(inserted));
    wrap.edited(std::size_t(offset), std::size_t(removed), std::size_t(inserted.size()));
    QCOMPARE(shown(store, wrap), lines);
    QCOMPARE(QString::fromStdString(lookupMismatch(wrap, store)), QString());
}

void TestWrapModel::randomWalk_data() { seedRows({}); }

void TestWrapModel::randomWalk()
{
    QFETCH(std::uint32_t, seed);
    std::mt19937 rng(seed);
    auto pick = [&rng](std::size_t n) { return std::size_t(rng() % n); };
    auto bytes = [&](std::size_t max) {
        // Now and then a long line, so that edits land among many breaks.
        const std::size_t n = pick(10) == 0 ? 300 + pick(600) : pick(max) + 1;
        return mixedText(rng, n).substr(0, n);
    };

    // Long lines laid out in parts of the default size, and of a few bytes;
    // tabs at stops, except at the narrowest width, where a tab is a
    // character like any other.
    for (const std::size_t part : {std::size_t(0), std::size_t(24)})
    for (double width : {0.0, 3.0, 7.5, 40.0}) {
        const double tabStop = width == 3.0 ? 0.0 : 4.0;
        const std::string initial = mixedText(rng, 3000);
        TextStore store{initial};
        Model model{initial};
        WrapModel wrap(store, advance, width);
        wrap.setTabStop(tabStop);
        if (part)
            wrap.setPartBytes(part);
        wrap.complete();
        for (int step = 0; step < 300; ++step) {
            // Now and then the edit meets lines still waiting to be laid
            // out, some of them laid out since by a question about them.
            if (pick(4) == 0) {
                wrap.setWidth(width);
                for (std::size_t k = pick(4); k > 0; --k)
                    wrap.displayLine(pick(wrap.displayLineCount()));
                if (pick(2) == 0)
                    wrap.layOutSome(pick(2000));
            }
            if (std::string problem = wrap.checkInvariants(); !problem.empty())
                QFAIL(qPrintable(QStringLiteral("parts %1, width %2, step %3, before the edit: %4 (seed %5)")
                                     .arg(part).arg(width).arg(step).arg(QString::fromStdString(problem)).arg(seed)));
            const Op op = storemodel::nextOp(model, pick, bytes);
            const std::string before = model.text();
            storemodel::apply(store, op);
            model.apply(op);
            const std::string& after = model.text();
            if (before == after)
                continue;
            // An edit tells what it did; undo, redo and whole-text changes
            // are told as the span between the common head and tail.
            std::size_t at, removed, inserted;
            if (op.kind == OpKind::Insert || op.kind == OpKind::Remove || op.kind == OpKind::Replace) {
                at = std::min(op.offset, before.size());
                removed = op.kind == OpKind::Insert ? 0 : std::min(op.length, before.size() - at);
                inserted = after.size() + removed - before.size();
            } else {
                at = 0;
                while (at < std::min(before.size(), after.size()) && before[at] == after[at])
                    ++at;
                std::size_t tail = 0;
                while (tail < std::min(before.size(), after.size()) - at &&
                       before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
                    ++tail;
                removed = before.size() - at - tail;
                inserted = after.size() - at - tail;
            }
            wrap.edited(at, removed, inserted);

            WrapModel fresh(store, advance, width);
            fresh.setTabStop(tabStop);
            std::string diff = wrap.checkInvariants();
            // In parts, most steps ask only here and there, so that the
            // next edit meets lines laid out in part.
            if (!diff.empty())
                diff = "after the edit: " + diff;
            else if (part && pick(3) > 0)
                diff = partMismatch(wrap, fresh, store, pick);
            else if (wrap.displayLines() != fresh.displayLines())
                diff = "display lines differ from a fresh layout";
            else
                diff = lookupMismatch(wrap, store);
            if (diff.empty())
                diff = wrap.checkInvariants();
            if (!diff.empty())
                QFAIL(qPrintable(QStringLiteral("parts %1, width %2, step %3, op %4 at %5 -%6 +%7: %8 (seed %9)")
                                     .arg(part).arg(width).arg(step).arg(int(op.kind)).arg(at).arg(removed)
                                     .arg(inserted).arg(QString::fromStdString(diff)).arg(seed)));
        }
    }
}

// A long line is laid out only as far as it is asked about, and an edit
// whose breaks never meet the old ones (a line without spaces) walks on
// only a part before the rest waits; the parts add up to the whole layout.
void TestWrapModel::longLineInParts()
{
    std::mt19937 rng(7);
    std::string text;
    for (int i = 0; i < 64 * 1024; ++i)
        text += char('a' + rng() % 26);
    text += "\nshort\n";
    TextStore store{text};
    WrapModel wrap(store, advance, 40);
    wrap.setPartBytes(1024);
    const WrapModel fresh(store, advance, 40);
    const auto sameAt = [&](std::size_t offset) {
        return wrap.displayLine(wrap.displayLineAt(offset)) == fresh.displayLine(fresh.displayLineAt(offset));
    };
    const auto fullCount = fresh.displayLines().size();

    QVERIFY(sameAt(100));
    QVERIFY(!wrap.isComplete());
    QVERIFY(wrap.displayLineCount() < fullCount / 10);
    QVERIFY(sameAt(50000));
    QVERIFY(wrap.displayLineCount() < fullCount);
    QVERIFY(sameAt(text.size() - 2));  // the next line, after the long one

    wrap.complete();
    store.replace(10, 0, "x");
    wrap.edited(10, 0, 1);
    QVERIFY(!wrap.isComplete());  // every later break moved: the rest waits
    const WrapModel edited(store, advance, 40);
    for (const std::size_t offset : {0, 10, 11, 500, 3000, 64000})
        QVERIFY2(wrap.displayLine(wrap.displayLineAt(offset)) == edited.displayLine(edited.displayLineAt(offset)),
                 qPrintable(QString::number(offset)));
    QVERIFY(wrap.displayLines() == edited.displayLines());
}

// Text shown before it is typed (an input method's composition) wraps as
// the same bytes typed there would: around the place, its display lines are
// those of the text with the bytes in, and the rest of the model stands
// unchanged around them.
void TestWrapModel::wrapWithInsertedAsTypedText_data()
{
    seedRows({});
}

void TestWrapModel::wrapWithInsertedAsTypedText()
{
    QFETCH(std::uint32_t, seed);
    std::mt19937 rng(seed);
    auto pick = [&rng](std::size_t n) { return std::size_t(rng() % n); };
    // Inserted: letters, hanzi and spaces, as compositions hold.
    static const std::string_view pieces[] = {"zh", "ong", " ", "\xD6\xD0", "\xCE\xC4", "guo", "a"};
    for (const std::size_t part : {std::size_t(0), std::size_t(24)})
    for (const double width : {3.0, 7.5, 40.0}) {
        const std::string initial = mixedText(rng, 1500) + std::string(300, 'q') + "\n" + mixedText(rng, 200);
        const TextStore store{initial};
        WrapModel wrap(store, advance, width);
        wrap.setTabStop(4);
        if (part)
            wrap.setPartBytes(part);
        for (int step = 0; step < 60; ++step) {
            std::string bytes;
            for (std::size_t k = pick(6); k > 0; --k)
                bytes += pieces[pick(std::size(pieces))];
            // On a unit boundary, as a caret is.
            std::size_t offset = pick(store.size() + 1);
            const std::size_t sync = wrap.syncPoint(offset);
            const std::string run = store.bytes(sync, offset - sync + codec::kMaxCharBytes);
            for (std::size_t i = 0, n = 0; sync + i < offset; i += n) {
                n = codec::decodeOne(run.data() + i, run.size() - i).length;
                if (sync + i + n > offset) {
                    offset = sync + i;
                    break;
                }
            }
            const WrapModel::Inserted got = wrap.wrapWithInserted(offset, bytes);
            const QString where = QStringLiteral("parts %1, width %2, step %3, %4 bytes at %5 (seed %6)")
                                      .arg(part).arg(width).arg(step).arg(bytes.size()).arg(offset).arg(seed);
            // The model, asked, lays out but never changes what it shows.
            QVERIFY2(wrap.checkInvariants().empty(), qPrintable(where));
            QVERIFY2(got.from <= offset && offset <= got.to && !got.starts.empty() && got.starts.front() == got.from,
                     qPrintable(where));
            QCOMPARE(wrap.displayLine(wrap.displayLineAt(got.from)).start, got.from);
            QCOMPARE(wrap.displayLine(wrap.displayLineAt(got.to - 1)).end, got.to);

            TextStore typed{initial};
            typed.replace(offset, 0, bytes, TextStore::Seams{true, true});
            WrapModel fresh(typed, advance, width);
            fresh.setTabStop(4);
            std::vector<std::size_t> starts;
            bool more = false;
            for (const WrapModel::DisplayLine& dl : fresh.displayLines()) {
                if (dl.start >= got.from && dl.start <= got.starts.back())
                    starts.push_back(dl.start);
                more |= dl.start > got.starts.back() && dl.start < got.to + bytes.size();
            }
            QString typedStarts, shownStarts;
            for (const std::size_t v : starts)
                typedStarts += QString::number(v) + u' ';
            for (const std::size_t v : got.starts)
                shownStarts += QString::number(v) + u' ';
            QVERIFY2(starts == got.starts, qPrintable(where + QStringLiteral(": typed %1, shown %2").arg(typedStarts, shownStarts)));
            // Only a walk cut short, a part past the bytes, leaves the rest
            // of its last display line unbroken.
            QVERIFY2(!more || (part && got.starts.back() >= offset + bytes.size() + part), qPrintable(where));
        }
    }
}

// The far lines laid out on another thread must come out as the model's own
// walk lays them out, also when that thread lacks characters (a cold table,
// four-byte characters), when an edit or a new width comes while it works,
// and when it was held for the person's keys meanwhile.
void TestWrapModel::helperThread_data()
{
    QTest::addColumn<std::size_t>("warmBytes");
    QTest::addColumn<double>("editAt");  // a fraction of the text; < 0: no edit
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<double>("newWidth");  // 0: the same
    QTest::addColumn<bool>("held");
    QTest::addColumn<std::size_t>("part");  // bytes a long line is laid out in; 0: as by default

    const auto row = [](const char* name, std::size_t warm, double editAt, const QByteArray& inserted, double width,
                        bool held, std::size_t part = 0) {
        QTest::newRow(name) << warm << editAt << inserted << width << held << part;
    };
    row("warm tables", 8192, -1, {}, 0, false);
    row("cold tables", 0, -1, {}, 0, false);
    row("held", 8192, -1, {}, 0, true);
    row("edit before its lines", 8192, 0.1, "ab\xD6\xD0", 0, false);
    row("edit in its lines", 8192, 0.8, "ab\xD6\xD0", 0, false);
    row("edit in its lines, held", 8192, 0.8, "ab", 0, true);
    row("line break before its lines", 8192, 0.1, "x\ny", 0, false);
    row("line break in its lines", 0, 0.9, "\r\n", 0, false);
    row("new width", 8192, -1, {}, 11, false);
    row("new width, held", 8192, -1, {}, 11, true);
    row("lines in parts", 8192, -1, {}, 0, false, 40);
    row("edit in its lines, in parts", 8192, 0.8, "ab", 0, false, 40);
}

void TestWrapModel::helperThread()
{
    QFETCH(std::size_t, warmBytes);
    QFETCH(double, editAt);
    QFETCH(QByteArray, inserted);
    QFETCH(double, newWidth);
    QFETCH(bool, held);
    QFETCH(std::size_t, part);

    std::mt19937 rng(11);
    TextStore store{mixedText(rng, 600 * 1024)};
    WrapModel wrap(store, advance, 7.5);
    wrap.setHelperThresholds(warmBytes, 64 * 1024);
    if (part)
        wrap.setPartBytes(part);
    // Slices as the view takes them, until the helper has started.
    for (int i = 0; i < 50 && !wrap.isHelped(); ++i)
        wrap.layOutSome(4096);
    QVERIFY(wrap.isHelped());
    wrap.layOutSome(4096);
    if (held)
        wrap.holdHelper();
    if (editAt >= 0) {
        const std::size_t at = std::size_t(double(store.size()) * editAt);
        store.insert(at, S(inserted));
        wrap.edited(at, 0, std::size_t(inserted.size()));
    }
    if (newWidth > 0)
        wrap.setWidth(newWidth);
    while (!wrap.layOutSome(64 * 1024)) {
    }
    QVERIFY(!wrap.isHelped());

    const WrapModel fresh(store, advance, newWidth > 0 ? newWidth : 7.5);
    QVERIFY(wrap.displayLines() == fresh.displayLines());
    QCOMPARE(lookupMismatch(wrap, store), std::string());
}

// A line's fit found from all its characters at once must agree with the
// walk's own sum: character starts found from the high bytes across blocks
// of 64 (runs of two-byte characters of either parity, pairs whose second
// byte is ASCII, lone lead bytes, a lead byte before the line break), CR,
// tabs, and advances that are not whole 64ths, where it must stand aside.
void TestWrapModel::fitAtOnceAgreesWithTheWalk_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("tabStop");
    QTest::addColumn<bool>("exact");
    for (const double width : {3.0, 7.5, 40.0, 150.0})
        for (const double tabStop : {0.0, 8.0})
            for (const bool exact : {true, false})
                QTest::addRow("width %g, tabs %g, %s", width, tabStop, exact ? "64ths" : "other advances")
                    << width << tabStop << exact;
}

void TestWrapModel::fitAtOnceAgreesWithTheWalk()
{
    QFETCH(double, width);
    QFETCH(double, tabStop);
    QFETCH(bool, exact);
    // Most lines hold only what the fit at once takes (ASCII, and pairs,
    // among them those a pair read one byte off would give); the others
    // anything.
    static const std::string_view clean[] = {"ab", " ", "x", "\xD6\xD0", "\xD6\xD0\xCE\xC4\xD6\xD0", "\x81\x40",
                                             "\xFE\x7E", "\xD0\xCE", "\xC4\xD6", "\xD0\xD6", "\xC4\xCE"};
    static const std::string_view dirty[] = {"\x81\x30\x81\x30", "\r\n", "\r", "\x81", "\x80", "\xFF", "\t",
                                             std::string_view("\0", 1), "\xD6\r\n", "\xA1\n"};
    std::mt19937 rng(5);
    std::string text;
    while (text.size() < 200 * 1024) {
        // Lines of every length around the blocks of 64 bytes.
        const std::size_t line = text.size() + rng() % 200;
        const bool anything = rng() % 4 == 0;
        while (text.size() < line) {
            if (anything && rng() % 3 == 0)
                text += dirty[rng() % std::size(dirty)];
            else
                text += clean[rng() % std::size(clean)];
        }
        text += rng() % 2 ? "\n" : "\r\n";
    }
    const TextStore store{text};
    // Advances that differ from character to character, so that a
    // character taken for another shows in the sum.
    const auto advanceOf = [exact](char32_t c) {
        const double a = advance(c) + double(c % 7) / 8;
        return exact ? a : a * 1.1;
    };
    WrapModel atOnce(store, advanceOf, width);
    WrapModel walked(store, advanceOf, width);
    walked.setFitAtOnce(false);
    for (WrapModel* m : {&atOnce, &walked}) {
        m->setTabStop(tabStop);
        m->complete();
    }
    QVERIFY(atOnce.displayLines() == walked.displayLines());
}

// Wrap off, long lines: after every edit each checkpoint must still be a
// unit boundary at the x a walk from the line start finds, no further than a
// checkpoint's spacing before what was asked, and line widths must equal a
// fresh model's. Tabs are in the mix, at stops of 8.
void TestWrapModel::checkpointsHoldAcrossEdits_data() { seedRows({}); }

void TestWrapModel::checkpointsHoldAcrossEdits()
{
    QFETCH(std::uint32_t, seed);
    std::mt19937 rng(seed);
    auto pick = [&rng](std::size_t n) { return std::size_t(rng() % n); };
    static const std::string_view parts[] = {"abc", "\t", "\xD6\xD0\xCE\xC4", "\x81\x30\x81\x30", "\x81", "\r",
                                             std::string_view("\0", 1), "the quick brown fox ", "\xB0\xA1\xB0\xA1"};
    auto longText = [&](std::size_t n) {
        std::string t;
        while (t.size() < n)
            t += pick(400) == 0 ? std::string_view("\n") : parts[pick(std::size(parts))];
        return t.substr(0, n);
    };
    auto bytes = [&](std::size_t max) { return longText(pick(10) == 0 ? 3000 + pick(5000) : pick(max) + 1); };
    // x of every unit boundary of the line holding offset, walked from its start.
    auto boundaries = [](const TextStore& store, std::size_t line) {
        std::map<std::size_t, double> xs;
        const std::size_t start = store.lineStart(line);
        const std::string t = store.bytes(start, store.lineStart(line + 1) - start);
        double x = 0;
        for (std::size_t i = 0; i < t.size();) {
            xs[start + i] = x;
            const codec::Char c = codec::decodeOne(t.data() + i, t.size() - i);
            if (c.cp == U'\n')
                return xs;
            x += c.cp == U'\t' ? (std::floor(x / 8) + 1) * 8 - x : advance(c.cp);
            i += c.length;
        }
        xs[start + t.size()] = x;
        return xs;
    };

    const std::string initial = longText(30000);
    TextStore store{initial};
    Model model{initial};
    WrapModel wrap(store, advance, 0);
    wrap.setTabStop(8);
    for (int step = 0; step < 400; ++step) {
        const Op op = storemodel::nextOp(model, pick, bytes);
        const std::uint64_t revision = store.revision();
        storemodel::apply(store, op);
        model.apply(op);
        if (store.revision() != revision) {
            const TextStore::Span c = store.lastChange();
            wrap.edited(c.offset, c.removed, c.inserted);
        }
        WrapModel fresh(store, advance, 0);
        fresh.setTabStop(8);
        for (int k = 0; k < 6; ++k) {
            const std::size_t o = pick(store.size() + 1);
            const std::size_t line = store.lineOfOffset(o);
            const WrapModel::Checkpoint cp = wrap.checkpointBefore(o);
            const std::map<std::size_t, double> xs = boundaries(store, line);
            const auto at = xs.find(cp.offset);
            QString problem;
            if (cp.offset > o || store.lineOfOffset(cp.offset) != line)
                problem = "not before the offset in its line";
            else if (at == xs.end())
                problem = "not a unit boundary";
            else if (at->second != cp.x)
                problem = QStringLiteral("x %1, walked %2").arg(cp.x).arg(at->second);
            else if (o - cp.offset > WrapModel::kCheckpointSpacing + codec::kMaxCharBytes)
                problem = QStringLiteral("%1 bytes before the offset").arg(o - cp.offset);
            else if (wrap.lineWidth(line) != fresh.lineWidth(line))
                problem = QStringLiteral("line width %1, fresh %2").arg(wrap.lineWidth(line)).arg(fresh.lineWidth(line));
            else if (const std::string p = wrap.checkInvariants(); !p.empty())
                problem = QString::fromStdString(p);
            if (!problem.isEmpty())
                QFAIL(qPrintable(QStringLiteral("step %1, offset %2, checkpoint %3: %4 (seed %5)")
                                     .arg(step).arg(o).arg(cp.offset).arg(problem).arg(seed)));
        }
    }
}

QTEST_APPLESS_MAIN(TestWrapModel)
#include "tst_wrapmodel.moc"
