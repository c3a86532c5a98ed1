// Running sums over small counts against a plain list: counts that do not
// fit their small slot (kept aside and moved with their items), zeros, and
// items inserted and removed across block boundaries.
#include <QtTest>

#include <numeric>
#include <random>

#include "prefixsums.h"

namespace {

// Compares sums with the plain list item by item. It returns a message for the first disagreement,
// or an empty string when all agree, so callers compare the result with QString().
template <class Small>
QString mismatch(const PrefixSums<Small>& sums, const std::vector<std::uint32_t>& model)
{
    if (sums.size() != model.size())
        return QStringLiteral("size %1, wanted %2").arg(sums.size()).arg(model.size());
    std::uint64_t before = 0;
    // before is the running sum of the model, kept in 64 bits like total.
    for (std::size_t i = 0; i < model.size(); ++i) {
        if (sums[i] != model[i])
            return QStringLiteral("count %1").arg(i);
        if (sums.sumBefore(i) != before)
            return QStringLiteral("sumBefore %1").arg(i);
        // Every position inside a nonzero count lies in that item.
        if (model[i] > 0 && (sums.itemAt(before) != i || sums.itemAt(before + model[i] - 1) != i))
            return QStringLiteral("itemAt in item %1").arg(i);
        before += model[i];
    }
    if (sums.total() != before || sums.sumBefore(model.size()) != before)
        return QStringLiteral("total");
    // Position total, one past the last, is expected to land on the last item.
    if (!model.empty() && sums.itemAt(before) != model.size() - 1)
        return QStringLiteral("itemAt past the end");
    return {};
}

template <class Small>
void randomWalk(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    // Mostly small counts, some zeros, now and then one too big for Small.
    const auto count = [&]() -> std::uint32_t {
        switch (rng() % 10) {
        case 0:
            return 0;
        case 1:
            // The max of Small plus 0, 1 or 2, less 1: for uint8 that is 254, 255 or 256, on
            // either side of the slot's limit.
            return std::uint32_t(std::numeric_limits<Small>::max()) + rng() % 3 - 1;
        case 2:
            return 100000 + rng() % 1000;
        default:
            return 1 + rng() % 5;
        }
    };
    std::vector<std::uint32_t> model(300);
    for (auto& c : model)
        c = count();
    PrefixSums<Small> sums;
    sums.assign(model);
    QCOMPARE(mismatch(sums, model), QString());
    for (int step = 0; step < 400; ++step) {
        const std::size_t first = rng() % (model.size() + 1);
        // first may equal the size, making the edit an append, and removed is clamped so the range
        // ends within the list.
        const std::size_t removed = std::min<std::size_t>(rng() % 150, model.size() - first);
        // One time in three as many counts go in as come out; otherwise from 0 to 149.
        std::vector<std::uint32_t> counts(rng() % 3 == 0 ? removed : rng() % 150);
        for (auto& c : counts)
            c = count();
        if (rng() % 2 && first < model.size()) {
            const std::uint32_t c = count();
            sums.set(first, c);
            model[first] = c;
        } else {
            sums.replace(first, removed, counts);
            model.erase(model.begin() + std::ptrdiff_t(first), model.begin() + std::ptrdiff_t(first + removed));
            model.insert(model.begin() + std::ptrdiff_t(first), counts.begin(), counts.end());
        }
        const QString diff = mismatch(sums, model);
        if (!diff.isEmpty())
            QFAIL(qPrintable(QStringLiteral("step %1: %2 (seed %3)").arg(step).arg(diff).arg(seed)));
    }
}

}  // namespace

class TestPrefixSums : public QObject {
    Q_OBJECT

private slots:
    void edgeCases();
    void againstAPlainList();
};

void TestPrefixSums::edgeCases()
{
    PrefixSums<std::uint8_t> sums;
    // An empty PrefixSums answers itemAt with 0 and has a total of 0.
    QCOMPARE(sums.itemAt(5), std::size_t(0));
    QCOMPARE(sums.total(), std::uint64_t(0));
    sums.assignOnes(130);
    QCOMPARE(mismatch(sums, std::vector<std::uint32_t>(130, 1)), QString());
    // Leading zeros are passed over to the item that holds the position.
    sums.assign({0, 0, 3, 0, 255, 1});
    QCOMPARE(sums.itemAt(0), std::size_t(2));
    // Item 2 covers positions 0 to 2 and item 3 is zero, so position 3 falls in item 4.
    QCOMPARE(sums.itemAt(3), std::size_t(4));
    // 3 + 255 = 258, the first position of item 5.
    QCOMPARE(sums.itemAt(258), std::size_t(5));
    sums.set(4, 2);
    QCOMPARE(mismatch(sums, {0, 0, 3, 0, 2, 1}), QString());
}

void TestPrefixSums::againstAPlainList()
{
    const QByteArray env = qgetenv("QIRUN_SUMS_SEED");
    // An unset variable gives a fresh random seed on each run.
    const std::uint32_t seed = env.isEmpty() ? std::random_device{}() : env.toUInt();
    randomWalk<std::uint8_t>(seed);
    randomWalk<std::uint16_t>(seed);
}

QTEST_GUILESS_MAIN(TestPrefixSums)
#include "tst_prefixsums.moc"
