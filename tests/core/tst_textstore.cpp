// The text store: edits, line lookups, line-break form, undo steps, frozen
// copies, and a seeded random walk against a plain string. The line scans
// are checked against a plain loop at every length and alignment around
// their blocks.
#include <QtTest>

#include <atomic>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>

#include "linescan.h"
#include "textstore.h"
#include "textstore_model.h"

using storemodel::Model;
using storemodel::Op;
using storemodel::OpKind;

namespace {

std::string S(const QByteArray& b) { return std::string(b.constData(), std::size_t(b.size())); }
QByteArray Q(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }
template <std::size_t N>
QByteArray B(const char (&s)[N])
{
    return QByteArray(s, N - 1);
}

// Line breaks of every form, GB18030 characters, an invalid lead byte at a
// line end and a zero byte.
std::string mixedText(std::mt19937& rng, std::size_t size)
{
    static const std::string_view parts[] = {"abc", " ", "\xD6\xD0\xCE\xC4", "\r\n", "\n",
                                             "\r", "\x81", std::string_view("\0", 1), "xyz12"};
    std::string t;
    while (t.size() < size)
        t += parts[rng() % std::size(parts)];
    return t;
}

// A scripted run of edits for the undo table. Each op is a letter and its
// arguments: "i3:xy" inserts "xy" at 3, "d3,2" removes 2 bytes at 3,
// "s3,2:xy" replaces them by "xy", "a:xy" replaces the whole text,
// "|" marks a step boundary, "(" and ")" open and close a group.
Op parseOp(const QByteArray& s)
{
    const qsizetype colon = s.indexOf(':');
    const QByteArray args = s.mid(1, colon < 0 ? -1 : colon - 1);
    const QList<QByteArray> nums = args.split(',');
    Op op{OpKind::Boundary};
    op.offset = nums.value(0).toULongLong();
    op.length = nums.value(1).toULongLong();
    if (colon >= 0)
        op.bytes = S(s.mid(colon + 1));
    switch (s.at(0)) {
    case 'i': op.kind = OpKind::Insert; break;
    case 'd': op.kind = OpKind::Remove; break;
    case 's': op.kind = OpKind::Replace; break;
    case 'a': op.kind = OpKind::ReplaceAll; break;
    case '(': op.kind = OpKind::Begin; break;
    case ')': op.kind = OpKind::End; break;
    default: break;
    }
    return op;
}

}  // namespace

class TestTextStore : public QObject {
    Q_OBJECT

private slots:
    void lineScanMatchesPlainLoop();
    void edits_data();
    void edits();
    void lineBreak_data();
    void lineBreak();
    void undoSteps_data();
    void undoSteps();
    void redoAndRevision();
    void borrowedBufferIsReleasedOnce();
    void frozenCopyOutlivesEdits_data();
    void frozenCopyOutlivesEdits();
    void frozenCopyReadOnAnotherThread();
    void randomWalk_data();
    void randomWalk();
    void seamsGoWithTheirEdit();
};

void TestTextStore::lineScanMatchesPlainLoop()
{
    std::mt19937 rng(7);
    std::string buf(300, 'a');
    for (char& c : buf)
        c = "\n\r\nx\x81"[rng() % 5];
    for (std::size_t from = 0; from < 17; ++from)
        for (std::size_t n = 0; from + n <= buf.size(); n += n < 40 ? 1 : 13) {
            const char* p = buf.data() + from;
            std::size_t lf = 0, cr = 0, crlf = 0;
            std::vector<std::size_t> at;
            for (std::size_t i = 0; i < n; ++i) {
                if (p[i] == '\n')
                    at.push_back(i), ++lf;
                cr += p[i] == '\r';
                crlf += p[i] == '\n' && (i > 0 ? p[i - 1] == '\r' : from > 0 && p[-1] == '\r');
            }
            const linescan::BreakCounts c = linescan::countBreaks(p, n, from > 0 && p[-1] == '\r');
            QCOMPARE(c.lf, lf);
            QCOMPARE(c.cr, cr);
            QCOMPARE(c.crlf, crlf);
            QCOMPARE(linescan::countLineFeeds(p, n), lf);
            for (std::size_t k = 0; k <= at.size(); ++k)
                QCOMPARE(linescan::findLineFeed(p, n, k), k < at.size() ? at[k] : n);
        }

    // The index grown in uneven steps over small blocks answers like a count.
    for (std::size_t block : {1, 7, 64}) {
        linescan::LineFeedIndex index(block);
        std::size_t size = 0;
        while (size < buf.size()) {
            size = std::min(buf.size(), size + rng() % 40);
            index.extend(buf.data(), size);
            std::vector<std::size_t> at;
            for (std::size_t pos = 0; pos <= size; ++pos) {
                QCOMPARE(index.rank(buf.data(), pos), at.size());
                if (pos < size && buf[pos] == '\n')
                    at.push_back(pos);
            }
            QCOMPARE(index.lineFeeds(), at.size());
            for (std::size_t k = 0; k < at.size(); ++k)
                QCOMPARE(index.select(buf.data(), k), at[k]);
        }
    }
}

void TestTextStore::edits_data()
{
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QByteArray>("prepare");  // an op run first, as its own step
    QTest::addColumn<QByteArray>("op");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("insert into empty") << B("") << B("") << B("i0:ab\ncd") << B("ab\ncd");
    QTest::newRow("insert at 0") << B("a\nb") << B("") << B("i0:\n") << B("\na\nb");
    QTest::newRow("insert at end") << B("a\nb") << B("") << B("i3:\n") << B("a\nb\n");
    QTest::newRow("insert beyond end appends") << B("ab") << B("") << B("i9:c") << B("abc");
    QTest::newRow("insert lines into a line") << B("abcd") << B("") << B("i2:\n\n\r\n") << B("ab\n\n\r\ncd");
    QTest::newRow("remove across pieces") << B("abc\ndef") << B("i4:X\nZ") << B("d2,6") << B("abef");
    QTest::newRow("remove a whole inserted piece") << B("ab\ncd") << B("i3:XY") << B("d3,2") << B("ab\ncd");
    QTest::newRow("remove beyond end stops at end") << B("ab\ncd") << B("") << B("d3,99") << B("ab\n");
    QTest::newRow("remove everything") << B("ab\ncd") << B("i1:\n") << B("d0,6") << B("");
    QTest::newRow("insert between CR and LF") << B("a\r\nb") << B("") << B("i2:x") << B("a\rx\nb");
    QTest::newRow("remove the LF of CR LF") << B("a\r\nb") << B("") << B("d2,1") << B("a\rb");
    QTest::newRow("remove the CR of CR LF") << B("a\r\nb") << B("") << B("d1,1") << B("a\nb");
    QTest::newRow("join two lines") << B("a\nb\nc") << B("") << B("d1,1") << B("ab\nc");
    QTest::newRow("replace across a line break") << B("ab\ncd\nef") << B("") << B("s1,4:X") << B("aX\nef");
    QTest::newRow("replace inside an inserted piece") << B("ab") << B("i1:WXYZ") << B("s2,2:\n") << B("aW\nZb");
    QTest::newRow("invalid and zero bytes stay exact") << B("\x81\n\xFF") << B("") << B("i1:\0\x80") << B("\x81\0\x80\n\xFF");
}

void TestTextStore::edits()
{
    QFETCH(QByteArray, initial);
    QFETCH(QByteArray, prepare);
    QFETCH(QByteArray, op);
    QFETCH(QByteArray, expected);

    TextStore store{S(initial)};
    Model model{S(initial)};
    for (const QByteArray& o : {prepare, B("|"), op}) {
        if (o.isEmpty())
            continue;
        storemodel::apply(store, parseOp(o));
        model.apply(parseOp(o));
    }
    QCOMPARE(Q(store.text()), expected);
    std::vector<std::size_t> every(expected.size() + 2);
    std::iota(every.begin(), every.end(), 0);
    const std::string diff = storemodel::mismatch(store, model, every);
    QVERIFY2(diff.empty(), diff.c_str());

    // Undo gives the text before the op back, redo the text after it.
    QVERIFY(store.undo());
    model.apply({OpKind::Undo});
    QVERIFY(storemodel::mismatch(store, model, every).empty());
    QVERIFY(store.redo());
    QCOMPARE(Q(store.text()), expected);
}

void TestTextStore::lineBreak_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("lineBreak");

    QTest::newRow("empty") << B("") << B("\r\n");
    QTest::newRow("no line break") << B("abc") << B("\r\n");
    QTest::newRow("LF") << B("a\nb\n") << B("\n");
    QTest::newRow("lone CRs are no line breaks") << B("a\rb\r") << B("\r\n");
    QTest::newRow("lone CRs outnumber the LF") << B("a\rb\rc\n") << B("\n");
    QTest::newRow("CR LF") << B("a\r\nb\r\n") << B("\r\n");
    QTest::newRow("tie of CR LF and LF") << B("a\r\nb\n") << B("\r\n");
    QTest::newRow("tie of LF and CR") << B("a\nb\r") << B("\n");
    QTest::newRow("most lines LF") << B("a\r\nb\nc\n") << B("\n");
    QTest::newRow("lone CRs before a tie") << B("a\r\r\r\nb\n") << B("\r\n");
    // The load scans in blocks: a pair split between two must count once.
    const QByteArray edge = QByteArray(linescan::LineFeedIndex::kDefaultBlock - 1, 'x');
    QTest::newRow("CR LF across a scan block") << (edge + B("\r\na\n\r\n")) << B("\r\n");
}

void TestTextStore::lineBreak()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, lineBreak);
    TextStore store{S(text)};
    QCOMPARE(Q(std::string(store.lineBreakBytes())), lineBreak);
    // Counted at load: later edits do not change it.
    store.replaceAll("a\rb\rc\r");
    QCOMPARE(Q(std::string(store.lineBreakBytes())), lineBreak);
}

void TestTextStore::undoSteps_data()
{
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QByteArrayList>("ops");
    QTest::addColumn<QByteArrayList>("undone");  // the text after each undo, until none is left

    QTest::newRow("typing is one step")
        << B("ab") << QByteArrayList{"i1:x", "i2:y", "i3:\r\n", "i5:z"} << QByteArrayList{"ab"};
    QTest::newRow("a boundary ends typing")
        << B("ab") << QByteArrayList{"i1:x", "i2:y", "|", "i3:z"} << QByteArrayList{"axyb", "ab"};
    QTest::newRow("typing elsewhere is a new step")
        << B("ab") << QByteArrayList{"i1:x", "i0:y"} << QByteArrayList{"axb", "ab"};
    QTest::newRow("backspaces are one step")
        << B("abc\r\ndef") << QByteArrayList{"d6,1", "d5,1", "d4,1", "d3,1"} << QByteArrayList{"abc\r\ndef"};
    QTest::newRow("deletes are one step")
        << B("abc\r\ndef") << QByteArrayList{"d2,1", "d2,1", "d2,1"} << QByteArrayList{"abc\r\ndef"};
    QTest::newRow("backspace after typing is a new step")
        << B("ab") << QByteArrayList{"i1:xy", "d2,1", "d1,1"} << QByteArrayList{"axyb", "ab"};
    QTest::newRow("typing over a selection, then on")
        << B("abcd") << QByteArrayList{"s1,2:x", "i2:y"} << QByteArrayList{"abcd"};
    QTest::newRow("backspace through typed and opened bytes")
        << B("abc") << QByteArrayList{"i3:de", "|", "d4,1", "d3,1", "d2,1"} << QByteArrayList{"abcde", "abc"};
    QTest::newRow("a group is one step")
        << B("abc") << QByteArrayList{"(", "i0:x", "d2,1", "(", "s0,1:yy", ")", "a:new\n", "i4:!", ")"}
        << QByteArrayList{"abc"};
    QTest::newRow("a group ends typing on both sides")
        << B("") << QByteArrayList{"i0:a", "(", "i1:b", ")", "i2:c"} << QByteArrayList{"ab", "a", ""};
    QTest::newRow("an empty group and empty edits are no step")
        << B("ab") << QByteArrayList{"i1:x", "|", "(", ")", "i0:", "d1,0", "s9,9:"} << QByteArrayList{"ab"};
    QTest::newRow("replaceAll is a step of its own")
        << B("old") << QByteArrayList{"i3:x", "a:new", "i3:y", "i4:z"} << QByteArrayList{"new", "oldx", "old"};
    QTest::newRow("replaceAll gives the old bytes back exactly")
        << B("a\r\nb\n\rc\x81\0\xFF") << QByteArrayList{"i2:\n", "|", "d0,1", "a:", "a:\r\n"}
        << QByteArrayList{"", B("\r\n\nb\n\rc\x81\0\xFF"), B("a\r\n\nb\n\rc\x81\0\xFF"), B("a\r\nb\n\rc\x81\0\xFF")};
}

void TestTextStore::undoSteps()
{
    QFETCH(QByteArray, initial);
    QFETCH(QByteArrayList, ops);
    QFETCH(QByteArrayList, undone);

    TextStore store{S(initial)};
    for (const QByteArray& o : ops)
        storemodel::apply(store, parseOp(o));
    const QByteArray after = Q(store.text());
    QByteArrayList got;
    while (store.undo())
        got << Q(store.text());
    QCOMPARE(got, undone);
    // Redoing every step arrives at the same text.
    while (store.redo()) {
    }
    QCOMPARE(Q(store.text()), after);
}

void TestTextStore::redoAndRevision()
{
    TextStore store{std::string("abc")};
    QCOMPARE(store.revision(), 0u);
    QVERIFY(!store.canUndo());
    QVERIFY(!store.undo());

    store.insert(3, "d");
    store.insert(4, "e");  // joins the step, still a change of the text
    QCOMPARE(store.revision(), 2u);
    store.insert(1, "");
    store.remove(2, 0);
    QCOMPARE(store.revision(), 2u);

    QVERIFY(store.undo());
    QCOMPARE(store.revision(), 3u);
    QVERIFY(store.canRedo());
    QVERIFY(store.redo());
    QCOMPARE(Q(store.text()), B("abcde"));
    QCOMPARE(store.revision(), 4u);

    // A new edit drops what could be redone.
    QVERIFY(store.undo());
    store.insert(0, "x");
    QVERIFY(!store.canRedo());
    QVERIFY(!store.redo());
    QCOMPARE(Q(store.text()), B("xabc"));

    // No undo or redo in the middle of a command.
    {
        StepGroup group(store);
        store.remove(0, 1);
        QVERIFY(!store.canUndo());
        QVERIFY(!store.undo());
        QCOMPARE(Q(store.text()), B("abc"));
    }
    QVERIFY(store.undo());
    QCOMPARE(Q(store.text()), B("xabc"));
}

void TestTextStore::borrowedBufferIsReleasedOnce()
{
    static int released = 0;
    static const char bytes[] = "lent\nbytes";
    released = 0;
    auto frozen = std::make_unique<TextStore::Frozen>();
    {
        TextStore store{ByteBuffer(bytes, sizeof bytes - 1, [](const char* p, std::size_t n) {
            QCOMPARE(p, bytes);
            QCOMPARE(n, sizeof bytes - 1);
            ++released;
        })};
        TextStore moved = std::move(store);
        moved.insert(4, "!");
        QCOMPARE(Q(moved.text()), B("lent!\nbytes"));
        QCOMPARE(moved.lineStart(1), std::size_t(6));
        *frozen = moved.freeze();
        QCOMPARE(released, 0);
    }
    // The frozen copy still reads them.
    QCOMPARE(released, 0);
    QCOMPARE(Q(frozen->text()), B("lent!\nbytes"));
    frozen.reset();
    QCOMPARE(released, 1);
}

// Ranges of a frozen copy read after thousands of appends moved the added
// bytes to new buffers, after undo, redo and a whole-text rewrite, after
// the store was replaced and after it was destroyed. The copy's text is
// "<typed>" + "head\r\n" + 3000 x "ab\n" + "tail" + "<end>".
void TestTextStore::frozenCopyOutlivesEdits_data()
{
    QTest::addColumn<qulonglong>("offset");
    QTest::addColumn<qulonglong>("length");
    QTest::newRow("all") << 0ull << ~0ull;
    QTest::newRow("inside the typed piece") << 10ull << 2000ull;
    QTest::newRow("across typed and opened") << 8990ull << 20ull;
    QTest::newRow("across opened and typed") << 18000ull << 20ull;
    QTest::newRow("past the end, clamped") << 18000ull << 100000ull;
    QTest::newRow("empty") << 50ull << 0ull;
    QTest::newRow("beyond the text") << 1000000ull << 5ull;
}

void TestTextStore::frozenCopyOutlivesEdits()
{
    QFETCH(qulonglong, offset);
    QFETCH(qulonglong, length);
    std::string opened = "head\r\n";
    for (int i = 0; i < 3000; ++i)
        opened += "ab\n";
    opened += "tail";
    auto store = std::make_unique<TextStore>(opened);
    // One byte at a time: the added buffer fills and moves many times over.
    for (int i = 0; i < 9000; ++i)
        store->insert(std::size_t(i), std::string(1, char('a' + i % 26)));
    store->markStepBoundary();
    store->insert(store->size(), "<end>");
    const std::string expected = store->text();
    const TextStore::Frozen frozen = store->freeze();
    const auto read = [&] {
        std::string out;
        frozen.visit(offset, length, [&out](std::string_view s) { out += s; });
        return out;
    };
    const std::string want = offset > expected.size() ? std::string() : expected.substr(offset, length);
    QCOMPARE(frozen.size(), expected.size());
    QCOMPARE(Q(read()), Q(want));

    for (int i = 0; i < 20000; ++i)
        store->insert(std::size_t(i * 7) % store->size(), "xyz\n");
    store->remove(0, 5000);
    QVERIFY(store->undo());
    QVERIFY(store->undo());
    QVERIFY(store->redo());
    store->replaceAll(std::string(100000, 'r'));
    QCOMPARE(Q(read()), Q(want));

    *store = TextStore(std::string("a newly opened file"));
    QCOMPARE(Q(read()), Q(want));
    store.reset();
    QCOMPARE(Q(read()), Q(want));
    QCOMPARE(Q(frozen.text()), Q(expected));
}

// A worker reads frozen copies over and over while this thread types and
// hands it a fresh copy now and then; the sanitizer build sees any byte
// read after it was freed.
void TestTextStore::frozenCopyReadOnAnotherThread()
{
    TextStore store{std::string("opened\nline\n")};
    std::mutex handOver;
    TextStore::Frozen latest = store.freeze();
    std::string latestText = store.text();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, mismatches{0};

    std::thread reader([&] {
        while (!done) {
            TextStore::Frozen frozen;
            std::string expected;
            {
                const std::lock_guard<std::mutex> lock(handOver);
                frozen = latest;
                expected = latestText;
            }
            if (frozen.text() != expected)
                ++mismatches;
            ++reads;
        }
    });
    for (int i = 0; i < 5000; ++i) {
        store.insert(store.size() / 2, i % 10 == 9 ? "\n" : "typed");
        if (i % 500 == 499) {
            TextStore::Frozen frozen = store.freeze();
            std::string text = store.text();
            const std::lock_guard<std::mutex> lock(handOver);
            latest = std::move(frozen);
            latestText = std::move(text);
        }
    }
    while (store.undo()) {
    }
    store = TextStore();
    // A few more reads with the store's buffers gone.
    const int readsBefore = reads;
    QDeadlineTimer deadline(10000);
    while (reads < readsBefore + 3 && !deadline.hasExpired())
        std::this_thread::yield();
    done = true;
    reader.join();
    QVERIFY(reads >= readsBefore + 3);
    QCOMPARE(mismatches.load(), 0);
}

// A random seed each run (QIRUN_STORE_SEED replays one), and each seed that
// ever found a fault, kept.
void TestTextStore::randomWalk_data()
{
    QTest::addColumn<std::uint32_t>("seed");
    const QByteArray env = qgetenv("QIRUN_STORE_SEED");
    QTest::newRow("random seed") << (env.isEmpty() ? std::random_device{}() : env.toUInt());
    // A piece split in two gave its tail a priority above the piece's
    // parent, out of heap order.
    QTest::newRow("seed 203956987") << std::uint32_t(203956987);
}

void TestTextStore::randomWalk()
{
    QFETCH(std::uint32_t, seed);
    std::mt19937 rng(seed);
    auto pick = [&rng](std::size_t n) { return std::size_t(rng() % n); };
    auto bytes = [&](std::size_t max) { return mixedText(rng, pick(max) + 1).substr(0, max); };

    // Larger than a few scan blocks, so lookups cross the index's blocks.
    const std::string initial = mixedText(rng, 20000);
    TextStore store{initial};
    Model model{initial};
    storemodel::ChangeCheck changes{store};
    std::vector<std::pair<TextStore::Frozen, std::string>> frozen;
    for (int step = 0; step < 3000; ++step) {
        if (step % 100 == 0)
            frozen.emplace_back(store.freeze(), model.text());
        const Op op = storemodel::nextOp(model, pick, bytes);
        const std::string before = model.text();
        changes.before(store);
        storemodel::apply(store, op);
        model.apply(op);
        std::vector<std::size_t> offsets;
        for (int i = 0; i < 8; ++i)
            offsets.push_back(pick(model.text().size() + 2));
        std::string diff = storemodel::mismatch(store, model, offsets);
        if (diff.empty())
            diff = changes.after(store, before, op);
        if (!diff.empty())
            QFAIL(qPrintable(QStringLiteral("step %1, op %2: %3 (seed %4)")
                                 .arg(step).arg(int(op.kind)).arg(QString::fromStdString(diff)).arg(seed)));
    }
    for (const auto& [copy, text] : frozen)
        QCOMPARE(Q(copy.text()), Q(text));
}

// A seam is kept on the bytes it starts, moves with edits before it, goes
// with the bytes it starts, and comes and goes with its edit's undo and redo;
// the bytes are never touched by it.
void TestTextStore::seamsGoWithTheirEdit()
{
    using Seams = TextStore::Seams;
    using Starts = std::vector<std::size_t>;
    TextStore t(std::string("abc\x81"));
    t.replace(4, 0, "x", Seams{true, false});  // typed after a lone lead byte
    QCOMPARE(Q(t.text()), B("abc\x81x"));
    QCOMPARE(t.unitStartsIn(0, t.size()), Starts{4});
    QCOMPARE(t.checkInvariants(), std::string());
    // More typing joins the seamed piece without a seam of its own.
    t.insert(5, "yz");
    QCOMPARE(t.unitStartsIn(0, t.size()), Starts{4});
    t.markStepBoundary();
    t.insert(0, "01");
    QCOMPARE(t.unitStartsIn(0, t.size()), Starts{6});
    QVERIFY(t.unitStartsIn(0, 6).empty());  // strictly inside the range only
    QCOMPARE(t.freeze().unitStartsIn(5, 3), Starts{6});
    t.undo();
    t.undo();
    QCOMPARE(Q(t.text()), B("abc\x81"));
    QVERIFY(t.unitStartsIn(0, t.size()).empty());
    t.redo();
    QCOMPARE(t.unitStartsIn(0, t.size()), Starts{4});

    // A removal's seam lands on the first byte after it, which is taken and
    // put back as itself: a byte of the opened text, an LF among them.
    TextStore r(std::string("\x81 \nx\n"));
    r.replace(1, 1, {}, Seams{true, false});
    QCOMPARE(Q(r.text()), B("\x81\nx\n"));
    QCOMPARE(r.unitStartsIn(0, r.size()), Starts{1});
    QCOMPARE(r.lineCount(), std::size_t(3));
    QCOMPARE(r.lineStart(1), std::size_t(2));
    QCOMPARE(r.checkInvariants(), std::string());
    QCOMPARE(r.lastChange(), (TextStore::Span{1, 2, 1}));
    r.undo();
    QCOMPARE(Q(r.text()), B("\x81 \nx\n"));
    QVERIFY(r.unitStartsIn(0, r.size()).empty());
    QCOMPARE(r.checkInvariants(), std::string());
    // An insertion whose last byte would join what follows.
    r.replace(0, 0, "y\x81", Seams{false, true});
    QCOMPARE(Q(r.text()), B("y\x81\x81 \nx\n"));
    QCOMPARE(r.unitStartsIn(0, r.size()), Starts{2});
    // Removing the seamed byte takes its seam with it.
    r.remove(2, 1);
    QVERIFY(r.unitStartsIn(0, r.size()).empty());
    QCOMPARE(r.checkInvariants(), std::string());
}

QTEST_APPLESS_MAIN(TestTextStore)
#include "tst_textstore.moc"
