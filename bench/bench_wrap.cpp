// The wrap model on the texts of bench_store at 400 px, with advances of 7 px
// for ASCII and 12 px for everything else: laying out 100 MB of ~60-byte
// lines, listing every display line (what inserting hard returns at the wrap
// asks for), and one typed character's update inside a 10 MB single line,
// wrap on and off.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "textgen.h"
#include "textstore.h"
#include "wrapmodel.h"

namespace {

constexpr std::size_t kMB = 1 << 20;
constexpr double kWidth = 400;

double advance(char32_t c) { return c < 0x80 ? 7 : 12; }

const std::string& text(std::size_t size, bool lineBreaks = true) { return cachedText(size, lineBreaks); }

TextStore open(const std::string& t) { return borrowingStore(t); }

// Arguments: MB of text, and the width in widths of kWidth; at three (a
// maximised window) most of these lines fit whole.
void BM_Layout(benchmark::State& state)
{
    const std::string& t = text(std::size_t(state.range(0)) * kMB);
    const TextStore store = open(t);
    for (auto _ : state) {
        WrapModel wrap(store, advance, double(state.range(1)) * kWidth);
        wrap.complete();
        benchmark::DoNotOptimize(wrap.displayLineCount());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * t.size()));
}

void BM_AllDisplayLines(benchmark::State& state)
{
    const std::string& t = text(std::size_t(state.range(0)) * kMB);
    const TextStore store = open(t);
    const WrapModel wrap(store, advance, kWidth);
    wrap.complete();
    for (auto _ : state)
        benchmark::DoNotOptimize(wrap.displayLines().size());
    state.counters["display_lines"] = double(wrap.displayLineCount());
}

// Typing a hanzi in the middle of the line, then taking it back: each edit
// pushes the following characters on until a display line has room.
void BM_EditInLongLine(benchmark::State& state)
{
    const std::string& t = text(10 * kMB, false);
    TextStore store = open(t);
    WrapModel wrap(store, advance, kWidth);
    wrap.complete();
    const std::size_t at = store.size() / 2;
    for (auto _ : state) {
        store.insert(at, "\xD6\xD0");
        wrap.edited(at, 0, 2);
        store.remove(at, 2);
        wrap.edited(at, 2, 0);
    }
    state.counters["per_edit"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["display_lines"] = double(wrap.displayLineCount());
}

// Wrap off: the same edits, each followed by what painting the place asks
// for (the checkpoint before it and the line's width); the checkpoints past
// the edit are walked again only until they line up with the old ones.
void BM_EditInLongLineWrapOff(benchmark::State& state)
{
    const std::string& t = text(10 * kMB, false);
    TextStore store = open(t);
    WrapModel wrap(store, advance, 0);
    const std::size_t at = store.size() / 2;
    benchmark::DoNotOptimize(wrap.lineWidth(0));
    for (auto _ : state) {
        store.insert(at, "\xD6\xD0");
        wrap.edited(at, 0, 2);
        benchmark::DoNotOptimize(wrap.checkpointBefore(at + 2));
        benchmark::DoNotOptimize(wrap.lineWidth(0));
        store.remove(at, 2);
        wrap.edited(at, 2, 0);
        benchmark::DoNotOptimize(wrap.checkpointBefore(at));
    }
    state.counters["per_edit"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Wrap off, the first look at a 10 MB line: walking it once for its width
// and checkpoints.
void BM_FirstWalkOfLongLine(benchmark::State& state)
{
    const std::string& t = text(10 * kMB, false);
    const TextStore store = open(t);
    for (auto _ : state) {
        WrapModel wrap(store, advance, 0);
        benchmark::DoNotOptimize(wrap.lineWidth(0));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * t.size()));
}

}  // namespace

BENCHMARK(BM_Layout)->Args({10, 1})->Args({100, 1})->Args({100, 3})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllDisplayLines)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditInLongLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditInLongLineWrapOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstWalkOfLongLine)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
