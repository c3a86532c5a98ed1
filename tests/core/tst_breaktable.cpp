// The wrap model's table of breaks against a plain ordered map, through
// random edits that split blocks, empty them, add lines before them and
// remove lines across them.
#include <QtTest>

#include <map>
#include <random>

#include "breaktable.h"

namespace {

using Model = std::map<std::size_t, BreakTable::Breaks>;

// Every line is looked up only when lookups is set: walking costs little,
// a lookup of each line much more.
QString mismatch(const BreakTable& table, const Model& model, std::size_t lines, bool lookups)
{
    if (table.size() != model.size())
        return QStringLiteral("size %1, wanted %2").arg(table.size()).arg(model.size());
    BreakTable::Cursor c(table);
    for (const auto& [line, breaks] : model) {
        if (c.atEnd() || c.line() != line || c.breaks() != breaks)
            return QStringLiteral("walk at line %1").arg(line);
        c.next();
    }
    if (!c.atEnd())
        return QStringLiteral("walk past the last line");
    for (std::size_t line = 0; lookups && line < lines + 3; ++line) {
        const auto it = model.find(line);
        const BreakTable::Breaks* found = table.find(line);
        if ((it == model.end()) != (found == nullptr) || (found && *found != it->second))
            return QStringLiteral("find %1").arg(line);
    }
    return {};
}

BreakTable::Breaks breaksFor(std::mt19937& rng) { return {1 + rng() % 50, 60 + rng() % 50}; }

}  // namespace

class TestBreakTable : public QObject {
    Q_OBJECT
private slots:
    void randomEdits_data()
    {
        QTest::addColumn<int>("seed");
        for (int seed = 1; seed <= 4; ++seed)
            QTest::addRow("seed %d", seed) << seed;
    }

    void randomEdits()
    {
        QFETCH(int, seed);
        std::mt19937 rng{std::uint32_t(seed)};
        BreakTable table;
        Model model;
        std::size_t lines = 3000;
        std::size_t largest = 0;
        for (int step = 0; step < 1200; ++step) {
            const std::size_t first = rng() % (lines + 1);
            switch (rng() % 4) {
            case 0: {  // one line wraps, wraps otherwise, or no longer wraps
                if (first == lines)
                    break;
                BreakTable::Breaks b = rng() % 3 ? breaksFor(rng) : BreakTable::Breaks();
                if (b.empty())
                    model.erase(first);
                else
                    model[first] = b;
                table.set(first, std::move(b));
                break;
            }
            default: {  // lines replaced by others, as an edit or a run laid out does
                const std::size_t removed = std::min<std::size_t>(lines - first, rng() % 3 ? rng() % 4 : rng() % 700);
                const std::size_t inserted = rng() % 2 ? removed : rng() % 3 ? rng() % 4 : rng() % 700;
                Model after;
                for (auto& [line, b] : model) {
                    if (line < first)
                        after[line] = b;
                    else if (line >= first + removed)
                        after[line - removed + inserted] = b;
                }
                std::vector<BreakTable::Entry> added;
                for (std::size_t i = 0; i < inserted; ++i)
                    if (rng() % 3 == 0) {
                        added.push_back({first + i, breaksFor(rng)});
                        after[first + i] = added.back().breaks;
                    }
                table.replace(first, removed, inserted, std::move(added));
                model = std::move(after);
                lines = lines - removed + inserted;
                break;
            }
            }
            largest = std::max(largest, model.size());
            const QString why = mismatch(table, model, lines, step % 50 == 0);
            if (!why.isEmpty())
                QFAIL(qPrintable(QStringLiteral("step %1: %2").arg(step).arg(why)));
        }
        QVERIFY(largest > 600);  // several blocks' worth on the way
    }

    // Lines added and removed before every entry move them all, the first
    // block's included, in both directions.
    void shiftsBeforeEverything()
    {
        BreakTable table;
        std::vector<BreakTable::Entry> run;
        for (std::size_t line = 100; line < 2100; line += 2)
            run.push_back({line, {5}});
        table.replace(100, 0, 0, run);
        table.replace(0, 50, 0, {});       // 50 lines fewer before all of them
        table.replace(0, 0, 1000, {});     // 1000 more
        table.set(3, {7});
        QCOMPARE(table.size(), std::size_t(1001));
        QVERIFY(table.find(3) && table.find(3)->front() == 7);
        QVERIFY(table.find(1050) && table.find(1050)->front() == 5);
        QVERIFY(table.find(3048) && !table.find(3049) && !table.find(3050));
        QVERIFY(!table.find(1049) && !table.find(1051));
    }
};

QTEST_APPLESS_MAIN(TestBreakTable)
#include "tst_breaktable.moc"
