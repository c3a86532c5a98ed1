// The editor's text store on large texts: opening (the line index pass),
// single-byte edits at random places and typing inside one long line, line
// lookups, a whole-text rewrite and its undo, and a visit of every byte.
// The texts are those of bench_text: ~60-byte lines ending in CR LF, or the
// same bytes as one line.
#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <map>
#include <random>
#include <string>

#include "textgen.h"
#include "textstore.h"

namespace {

constexpr std::size_t kMB = 1 << 20;

const std::string& text(std::size_t size, bool lineBreaks = true) { return cachedText(size, lineBreaks); }

TextStore open(const std::string& t) { return borrowingStore(t); }

// Bytes the program has taken from the heap and not given back.
std::size_t heapInUse() { return mallinfo2().uordblks; }

// Seconds per operation in the report.
benchmark::Counter perOp(benchmark::State& state, std::size_t opsPerIteration)
{
    return benchmark::Counter(double(state.iterations()) * double(opsPerIteration),
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Open(benchmark::State& state)
{
    const std::string& t = text(std::size_t(state.range(0)) * kMB);
    std::size_t extra = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        TextStore store = open(t);
        benchmark::DoNotOptimize(store.lineCount());
        extra = heapInUse() - before;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * t.size()));
    // Memory beyond the file's own bytes: the line index.
    state.counters["index_KB"] = double(extra) / 1024;
}

void BM_InsertAtRandom(benchmark::State& state)
{
    const std::string& t = text(std::size_t(state.range(0)) * kMB);
    constexpr int kInserts = 1000;
    std::mt19937 rng(1);
    for (auto _ : state) {
        state.PauseTiming();
        TextStore store = open(t);
        state.ResumeTiming();
        for (int i = 0; i < kInserts; ++i)
            store.insert(rng() % (store.size() + 1), "x");
        benchmark::DoNotOptimize(store.size());
        state.PauseTiming();
        store = TextStore();
        state.ResumeTiming();
    }
    state.counters["per_insert"] = perOp(state, kInserts);
}

// Typing and then backspacing in the middle of one 10 MB line.
void BM_TypeInLongLine(benchmark::State& state)
{
    TextStore store = open(text(10 * kMB, false));
    constexpr int kKeys = 1000;
    const std::size_t at = store.size() / 2;
    for (auto _ : state) {
        store.markStepBoundary();
        for (int i = 0; i < kKeys; ++i)
            store.insert(at + std::size_t(i), "\xD6\xD0");
        for (int i = kKeys; i > 0; --i)
            store.remove(at + std::size_t(i) - 1, 1);
        benchmark::DoNotOptimize(store.lineOfOffset(at));
    }
    state.counters["per_key"] = perOp(state, 2 * kKeys);
}

// Line starts at random lines, in the opened text and after 1,000 edits.
void BM_LineStart(benchmark::State& state)
{
    const std::string& t = text(100 * kMB);
    TextStore store = open(t);
    std::mt19937 rng(2);
    for (int i = 0; i < state.range(0); ++i)
        store.insert(rng() % (store.size() + 1), "a\r\n");
    const std::size_t lines = store.lineCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.lineStart(rng() % lines));
    state.counters["lines"] = double(lines);
}

void BM_LineOfOffset(benchmark::State& state)
{
    TextStore store = open(text(100 * kMB));
    std::mt19937 rng(3);
    for (int i = 0; i < state.range(0); ++i)
        store.insert(rng() % (store.size() + 1), "a\r\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(store.lineOfOffset(rng() % store.size()));
}

void BM_ReplaceAll10MB(benchmark::State& state)
{
    const std::string& t = text(10 * kMB);
    const std::string other = text(10 * kMB, false);
    for (auto _ : state) {
        state.PauseTiming();
        TextStore store = open(t);
        state.ResumeTiming();
        store.replaceAll(other);
        benchmark::DoNotOptimize(store.size());
        state.PauseTiming();
        store = TextStore();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * other.size()));
}

void BM_UndoReplaceAll10MB(benchmark::State& state)
{
    TextStore store = open(text(10 * kMB));
    store.replaceAll(text(10 * kMB, false));
    for (auto _ : state) {
        store.undo();
        state.PauseTiming();
        store.redo();
        state.ResumeTiming();
    }
}

// Every byte in order, copied out as a file write would: the opened text,
// and after 1,000 edits.
void BM_VisitAll(benchmark::State& state)
{
    const std::string& t = text(100 * kMB);
    TextStore store = open(t);
    std::mt19937 rng(4);
    for (int i = 0; i < state.range(0); ++i)
        store.insert(rng() % (store.size() + 1), "x");
    std::string out(store.size(), '\0');
    for (auto _ : state) {
        char* p = out.data();
        store.visit(0, store.size(), [&p](std::string_view s) {
            std::memcpy(p, s.data(), s.size());
            p += s.size();
        });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * out.size()));
}

}  // namespace

BENCHMARK(BM_Open)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertAtRandom)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeInLongLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineStart)->Arg(0)->Arg(1000);
BENCHMARK(BM_LineOfOffset)->Arg(0)->Arg(1000);
BENCHMARK(BM_ReplaceAll10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoReplaceAll10MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisitAll)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
