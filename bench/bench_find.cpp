// Finding a text that is not there in 10 and 100 MB (the bench_store texts):
// the search crosses the whole text once, over one contiguous text and over a
// store whose text sits in many pieces. The goal is at most 100 ms for 100 MB.
// Counting every match of a text that is there, as the find bar does.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "search.h"
#include "textgen.h"
#include "textstore.h"

namespace {

constexpr std::size_t kMB = 1 << 20;

// Neither is in the text: ASCII letters (either case matches: the slower
// comparison) with a byte the text never holds, and a Chinese text.
const char* const kSought[] = {"zq_xw", "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4"};

const std::string& text(std::size_t mb) { return cachedText(mb * kMB); }

void report(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

void BM_FindInText(benchmark::State& state)
{
    const std::string& t = text(std::size_t(state.range(0)));
    const SearchPattern p(kSought[state.range(1)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(findNext(t, p, 0));
    report(state, t.size());
}

// A thousand edits at random places first: the text in ~2000 pieces.
void BM_FindInStore(benchmark::State& state)
{
    const std::string& t = text(std::size_t(state.range(0)));
    TextStore store = borrowingStore(t);
    std::mt19937 rng(3);
    for (int i = 0; i < 1000; ++i) {
        store.insert(rng() % store.size(), "x");
        store.markStepBoundary();
    }
    const SearchPattern p(kSought[state.range(1)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(findNext(store, p, 0));
    report(state, store.size());
}

// What the find bar's count does: every match of a text found often (a
// number in the text, each case of a word), the goal at most 1 s for 100 MB.
void BM_CountAllMatches(benchmark::State& state)
{
    const std::string& t = text(std::size_t(state.range(0)));
    const TextStore store = borrowingStore(t);
    const SearchPattern p(state.range(1) ? "ab" : "123", CaseRule::Ignore);
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        MatchScan scan(store, p);
        while (scan.advance(std::size_t(4) << 20, [&found](std::size_t) {
            ++found;
            return true;
        })) {
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = double(found);
    report(state, store.size());
}

}  // namespace

BENCHMARK(BM_CountAllMatches)->ArgsProduct({{10, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindInText)->ArgsProduct({{10, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindInStore)->ArgsProduct({{10, 100}, {0, 1}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
