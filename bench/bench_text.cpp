// Throughput of the codec and the scanning text operations on mixed ASCII
// and Chinese text (GB18030, ~60-byte lines ending in CR LF), 1 MB and 64 MB.
// Qt's GB18030 converter runs on the same bytes for comparison.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec.h"
#include "encoding.h"
#include "text.h"
#include "textgen.h"

namespace {

constexpr long kMB = 1 << 20;

// Each size's text is built once, on first request, and kept for the rest of the run, so
// generating it never lands inside a timed loop. std::map nodes do not move when others are added,
// so a returned reference stays valid as more sizes are cached.
const Text& text(long size)
{
    static std::map<long, Text> cache;
    auto it = cache.find(size);
    if (it == cache.end())
        it = cache.emplace(size, makeText(std::size_t(size))).first;
    return it->second;
}

// Decodes the cached text once per size, so the encode cases start from the UTF-16 that decoding
// produces and time only the encoding.
const std::u16string& decoded(long size)
{
    static std::map<long, std::u16string> cache;
    auto it = cache.find(size);
    if (it == cache.end())
        it = cache.emplace(size, codec::decode(text(size))).first;
    return it->second;
}

// Cuts the cached text into views at each CR LF, keeping the break in each piece. The views point
// into the Text held in text()'s static map. Example: "ab\r\ncd\r\n" gives "ab\r\n" (b=0, e=2,
// length 4), then "cd\r\n" (b=4, e=6). Bytes after the last CR LF form no line.
const std::vector<std::string_view>& lines(long size)
{
    static std::map<long, std::vector<std::string_view>> cache;
    auto it = cache.find(size);
    if (it == cache.end()) {
        std::vector<std::string_view> v;
        const Text& t = text(size);
        std::size_t b = 0;
        // b steps past the two break bytes after each match, so the next search starts at the
        // following line.
        for (std::size_t e; (e = t.find("\r\n", b)) != Text::npos; b = e + 2)
            v.push_back(std::string_view(t).substr(b, e - b + 2));  // with the break, as the trims see lines
        it = cache.emplace(size, std::move(v)).first;
    }
    return it->second;
}

// Shared timing loop. It fetches the text for the size in range(0) and calls f on it once per
// iteration. It reports throughput against that text's byte count, even for cases whose f ignores
// its argument and works on other data, such as the UTF-16 copy or the line views.
template <class F>
void run(benchmark::State& state, F f)
{
    const Text& t = text(state.range(0));
    for (auto _ : state)
        f(t);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(t.size()));
}

void BM_Decode(benchmark::State& state)
{
    run(state, [](const Text& t) { benchmark::DoNotOptimize(codec::decode(t)); });
}

void BM_DecodeEditorBreaks(benchmark::State& state)
{
    run(state, [](const Text& t) { benchmark::DoNotOptimize(codec::decode(t, true)); });
}

void BM_QtDecode(benchmark::State& state)
{
    run(state, [](const Text& t) {
        // The decoder is built inside the lambda, so its construction is timed on every iteration.
        // The encoder below is built the same way.
        QStringDecoder dec("GB18030");
        benchmark::DoNotOptimize(QString(dec.decode(QByteArrayView(t.data(), qsizetype(t.size())))));
    });
}

void BM_Encode(benchmark::State& state)
{
    const std::u16string& u = decoded(state.range(0));
    run(state, [&](const Text&) { benchmark::DoNotOptimize(codec::encode(u)); });
}

void BM_QtEncode(benchmark::State& state)
{
    const std::u16string& u = decoded(state.range(0));
    // Converted to QString once, outside the timed loop, so only encoding is timed.
    const QString q = QString::fromUtf16(u.data(), qsizetype(u.size()));
    run(state, [&](const Text&) {
        QStringEncoder enc("GB18030");
        benchmark::DoNotOptimize(QByteArray(enc.encode(q)));
    });
}

void BM_FindTextAscii(benchmark::State& state)
{
    run(state, [](const Text& t) { benchmark::DoNotOptimize(findText(t, "Qirun#1")); });
}

void BM_FindTextChinese(benchmark::State& state)
{
    run(state, [](const Text& t) { benchmark::DoNotOptimize(findText(t, "\xC6\xE6\xC8\xF3\xB1\xCA")); });  // 奇润笔
}

void BM_ReplaceTextNoMatch(benchmark::State& state)
{
    run(state, [](const Text& t) { benchmark::DoNotOptimize(replaceText(t, "Qirun#1", "x")); });
}

void BM_SplitText(benchmark::State& state)
{
    run(state, [](const Text& t) { benchmark::DoNotOptimize(splitText(t, "\r\n")); });
}

void BM_TrimEndPerLine(benchmark::State& state)
{
    // The split into lines happens before timing. Each iteration trims every line, and throughput
    // is still reported against the whole text's size.
    const auto& ls = lines(state.range(0));
    run(state, [&](const Text&) {
        for (std::string_view l : ls)
            benchmark::DoNotOptimize(trimEnd(l));
    });
}

void BM_TrimBothPerLine(benchmark::State& state)
{
    const auto& ls = lines(state.range(0));
    run(state, [&](const Text&) {
        for (std::string_view l : ls)
            benchmark::DoNotOptimize(trimBoth(l));
    });
}

void BM_ToUpper(benchmark::State& state)
{
    run(state, [](const Text& t) { benchmark::DoNotOptimize(toUpper(t)); });
}

void BM_ToLower(benchmark::State& state)
{
    run(state, [](const Text& t) { benchmark::DoNotOptimize(toLower(t)); });
}

void BM_ToFullWidth(benchmark::State& state)
{
    run(state, [](const Text& t) { benchmark::DoNotOptimize(toFullWidth(t)); });
}

void BM_ToHalfWidth(benchmark::State& state)
{
    run(state, [](const Text& t) { benchmark::DoNotOptimize(toHalfWidth(t)); });
}

// Opening: the form of a file found and its text made, for the same text as
// a GB18030 file (taken as it is) and as a UTF-8 file (checked, converted,
// and proved to write back the same bytes). Decode above is the figure to
// set them against: what showing the text costs anyway.
const std::string& utf8(long size)
{
    // Converted once per size, so the UTF-8 case times only decodeFile.
    static std::map<long, std::string> cache;
    auto it = cache.find(size);
    if (it == cache.end())
        it = cache.emplace(size, codec::toUtf8(text(size))).first;
    return it->second;
}

void BM_OpenFormGb18030(benchmark::State& state)
{
    run(state, [](const Text& t) { benchmark::DoNotOptimize(decodeFile(t)); });
}

void BM_OpenFormUtf8(benchmark::State& state)
{
    // Does not use run(), because its input is the UTF-8 file, and throughput should count that
    // file's size rather than the GB18030 text's.
    const std::string& file = utf8(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeFile(file));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}

}  // namespace

// Runs each case at 1 MB and 64 MB. The size arrives as range(0), which text(), decoded() and
// lines() use as their cache key.
#define QIRUN_BENCH(fn) BENCHMARK(fn)->Arg(kMB)->Arg(64 * kMB)->Unit(benchmark::kMillisecond)
QIRUN_BENCH(BM_Decode);
QIRUN_BENCH(BM_QtDecode);
QIRUN_BENCH(BM_DecodeEditorBreaks);
QIRUN_BENCH(BM_Encode);
QIRUN_BENCH(BM_QtEncode);
QIRUN_BENCH(BM_FindTextAscii);
QIRUN_BENCH(BM_FindTextChinese);
QIRUN_BENCH(BM_ReplaceTextNoMatch);
QIRUN_BENCH(BM_SplitText);
QIRUN_BENCH(BM_TrimEndPerLine);
QIRUN_BENCH(BM_TrimBothPerLine);
QIRUN_BENCH(BM_ToUpper);
QIRUN_BENCH(BM_ToLower);
QIRUN_BENCH(BM_ToFullWidth);
QIRUN_BENCH(BM_ToHalfWidth);
QIRUN_BENCH(BM_OpenFormGb18030);
QIRUN_BENCH(BM_OpenFormUtf8);

BENCHMARK_MAIN();
