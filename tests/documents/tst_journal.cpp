// The journal of a document's unsaved work: written as the text changes,
// read back into the same text, whatever mix of edits, undos, redos and
// rewrites came between, and wherever a crash cut the last write short.
#include "journal.h"
#include "testing.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <random>

namespace {

Bytes readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return fromBytes(f.readAll());
}

// The text a journal holds, with base as the file's bytes; "<damaged>" when
// it cannot be read.
Bytes textOf(std::string_view journal, std::string_view base, bool* cutShort = nullptr)
{
    const std::optional<JournalContents> j = readJournal(journal);
    if (!j)
        return "<damaged>";
    if (cutShort)
        *cutShort = j->cutShort;
    Bytes out;
    for (const auto& p : j->pieces) {
        const auto bytes = pieceBytes(*j, p, base);
        if (!bytes)
            return "<a piece unreadable>";
        out += *bytes;
    }
    return out;
}

// A base with bytes that are no text, line breaks of every form and two-
// and four-byte characters.
Bytes someBase(std::mt19937& random, std::size_t size)
{
    static const std::string_view parts[] = {"abc ", "\xc4\xe3\xba\xc3", "\r\n", "\n", "\r", "\x81\x30\x81\x30", "\xff",
                                             "\x80", "word"};
    Bytes b;
    while (b.size() < size)
        b += parts[random() % std::size(parts)];
    return b;
}

JournalBase fileBase() { return JournalBase{FileStamp{true, 1, 2, 3, 4}, 0, 0}; }

}  // namespace

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    // A seeded random walk of edits, undos, redos and whole-text rewrites:
    // after each write the journal reads back as the store's text, and it
    // stays near what the text needs however long the walk (rewrites).
    void randomWalkReadsBack_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<bool>("baseIsFile");
        QTest::addColumn<int>("baseSize");
        for (unsigned seed : {1u, 2u, 3u}) {
            QTest::addRow("file base, seed %u", seed) << seed << true << 5000;
            QTest::addRow("kept base, seed %u", seed) << seed << false << 5000;
        }
        QTest::addRow("new document") << 7u << false << 0;
        QTest::addRow("large file base") << 9u << true << (3 << 20);
    }
    void randomWalkReadsBack()
    {
        QFETCH(unsigned, seed);
        QFETCH(bool, baseIsFile);
        QFETCH(int, baseSize);
        std::mt19937 random(seed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc-0"));
        const Bytes base = someBase(random, std::size_t(baseSize));
        TextStore store{std::string(base)};
        JournalWriter journal(pathFromNative(path.toStdString()));
        SnapshotHeader header;
        header.title = "标题";
        const std::optional<JournalBase> b = baseIsFile ? std::optional(fileBase()) : std::nullopt;
        std::uint64_t largest = 0;
        for (int step = 0; step < 600; ++step) {
            const std::size_t size = store.size();
            const std::size_t at = size ? random() % (size + 1) : 0;
            switch (random() % 10) {
            case 0: store.undo(); break;
            case 1: store.redo(); break;
            case 2: store.remove(at, random() % 300); break;
            case 3: store.markStepBoundary(); break;
            case 4:
                // Now and then a large rewrite, so that the journal grows
                // past its bound and is rewritten.
                if (random() % 6 == 0)
                    store.replaceAll(someBase(random, random() % 2 ? 300000 : random() % 2000));
                break;
            case 5: store.replace(at, random() % 50, someBase(random, random() % 40)); break;
            default: store.insert(at, someBase(random, 1 + random() % 8)); break;
            }
            header.place.caret = at;
            if (step % 3 == 0 || step == 599) {
                const Result r = journal.write(header, store.freeze(), b);
                QVERIFY2(r.ok, qPrintable(Q(r.reason)));
                largest = std::max(largest, journal.bytesOnDisk());
                const Bytes onDisk = readBytes(path);
                QCOMPARE(std::uint64_t(onDisk.size()), journal.bytesOnDisk());
                bool cut = true;
                QCOMPARE(textOf(onDisk, base, &cut), store.text());
                QVERIFY(!cut);
                QCOMPARE(readJournal(onDisk)->header.place.caret, at);
            }
        }
        // Rewritten as it grew: never far past what the text and its added
        // bytes need (4 times, at least 1 MB), whatever the walk typed.
        QVERIFY2(largest < std::max<std::uint64_t>(4 * (store.size() + 17 * 2000) + (1 << 20), 2 << 20),
                 qPrintable(QString::number(largest)));
        // Nothing of a file's base is copied in.
        if (baseIsFile && baseSize > (1 << 20))
            QVERIFY(largest < std::uint64_t(baseSize));
    }

    // A program killed while writing leaves a journal ending anywhere: at a
    // record boundary it reads as the text of the last whole write, inside
    // a record as the same and says it was cut short; damage before the last
    // record makes it unreadable.
    void cutAnywhereReadsLastWholeWrite()
    {
        std::mt19937 random(11);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc-0"));
        const Bytes base = someBase(random, 3000);
        TextStore store{std::string(base)};
        JournalWriter journal(pathFromNative(path.toStdString()));
        SnapshotHeader header;
        std::vector<std::pair<std::uint64_t, Bytes>> writes;  // journal size, text
        for (int i = 0; i < 12; ++i) {
            store.insert(random() % (store.size() + 1), someBase(random, 1 + random() % 20));
            if (i % 4 == 3)
                store.undo();
            store.markStepBoundary();
            QVERIFY(journal.write(header, store.freeze(), fileBase()).ok);
            writes.emplace_back(journal.bytesOnDisk(), store.text());
        }
        const Bytes whole = readBytes(path);
        for (std::size_t cut = writes.front().first; cut <= whole.size(); ++cut) {
            std::size_t k = 0;
            while (k + 1 < writes.size() && writes[k + 1].first <= cut)
                ++k;
            bool cutShort = false;
            QCOMPARE(textOf(std::string_view(whole).substr(0, cut), base, &cutShort), writes[k].second);
            if (cut == writes[k].first)
                QVERIFY(!cutShort);
            else if (cut + 1 == writes[k + 1 < writes.size() ? k + 1 : k].first)
                QVERIFY(cutShort);
        }
        // Cut inside the first write: no text to trust.
        QCOMPARE(textOf(std::string_view(whole).substr(0, writes.front().first - 1), base), Bytes("<damaged>"));
        // A byte changed in a record that others follow.
        Bytes damaged = whole;
        damaged[writes[2].first + 6] ^= 0x20;
        QCOMPARE(textOf(damaged, base), Bytes("<damaged>"));
    }

    // Whatever bytes a journal file holds, reading it neither crashes nor
    // reads outside it, and what it reads names only bytes it can give.
    void damagedBytesAreRefusedSafely()
    {
        std::mt19937 random(5);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc-0"));
        const Bytes base = someBase(random, 2000);
        TextStore store{std::string(base)};
        JournalWriter journal(pathFromNative(path.toStdString()));
        for (int i = 0; i < 6; ++i) {
            store.insert(random() % (store.size() + 1), someBase(random, 10));
            QVERIFY(journal.write(SnapshotHeader{}, store.freeze(), i % 2 ? std::optional(fileBase()) : std::nullopt).ok);
        }
        const Bytes whole = readBytes(path);
        for (int i = 0; i < 20000; ++i) {
            Bytes damaged = whole;
            for (int n = 1 + int(random() % 4); n > 0; --n)
                damaged[random() % damaged.size()] = char(random());
            if (random() % 4 == 0)
                damaged.resize(random() % damaged.size());
            const Bytes text = textOf(damaged, base);
            QVERIFY(text != "<a piece unreadable>");
        }
    }

    // A write that finds the journal changed under it (cut back by a failed
    // append, or removed) rewrites it whole instead of appending after it.
    void journalChangedUnderItIsRewritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc-0"));
        TextStore store{std::string("one two")};
        JournalWriter journal(pathFromNative(path.toStdString()));
        SnapshotHeader header;
        QVERIFY(journal.write(header, store.freeze(), std::nullopt).ok);
        store.insert(3, ",");
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write("junk");
        f.close();
        QVERIFY(!journal.write(header, store.freeze(), std::nullopt).ok);
        QVERIFY(journal.write(header, store.freeze(), std::nullopt).ok);
        QCOMPARE(textOf(readBytes(path), {}), Bytes("one, two"));
        QFile::remove(path);
        store.insert(0, ">");
        journal.forget();
        QVERIFY(journal.write(header, store.freeze(), std::nullopt).ok);
        QCOMPARE(textOf(readBytes(path), {}), Bytes(">one, two"));
    }
};

QTEST_APPLESS_MAIN(TestJournal)
#include "tst_journal.moc"
