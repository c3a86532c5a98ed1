// The text store against a plain string, driven by the fuzzer's bytes: an
// opened text (a run of bytes repeated, so that it spans several blocks of
// the line index) and then a sequence of edits, undos, redos, step
// boundaries and groups, each followed by a full comparison. The line-feed
// index is also checked on its own with small blocks.
#include <fuzzer/FuzzedDataProvider.h>

#include "common.h"
#include "linescan.h"
#include "textstore.h"
#include "textstore_model.h"

namespace {

void checkIndex(std::string_view t, std::size_t block, FuzzedDataProvider& fdp)
{
    linescan::LineFeedIndex index(block);
    std::vector<std::size_t> at;
    while (index.size() < t.size()) {
        const std::size_t from = index.size();
        const std::size_t to = std::min(t.size(), from + fdp.ConsumeIntegralInRange<std::size_t>(1, 300));
        const linescan::BreakCounts c = index.extend(t.data(), to);
        std::size_t lf = 0, cr = 0, crlf = 0;
        for (std::size_t i = from; i < to; ++i) {
            if (t[i] == '\n')
                at.push_back(i), ++lf;
            cr += t[i] == '\r';
            crlf += t[i] == '\n' && i > 0 && t[i - 1] == '\r';
        }
        FUZZ_CHECK(c.lf == lf && c.cr == cr && c.crlf == crlf);
        FUZZ_CHECK(index.lineFeeds() == at.size());
        // What was indexed before stays as it was; the new part is checked.
        for (std::size_t k = at.size() - lf; k < at.size(); ++k)
            FUZZ_CHECK(index.select(t.data(), k) == at[k]);
        for (std::size_t pos = from, k = at.size() - lf; pos <= to; ++pos) {
            FUZZ_CHECK(index.rank(t.data(), pos) == k);
            k += pos < to && t[pos] == '\n';
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const std::size_t repeat = fdp.ConsumeIntegralInRange<std::size_t>(1, 24);
    const std::string unit = fdp.ConsumeRandomLengthString(400);
    std::string initial;
    for (std::size_t i = 0; i < repeat; ++i)
        initial += unit;

    const fuzz::Exact opened(initial);  // a read past the opened bytes is caught
    checkIndex(opened, fdp.ConsumeIntegralInRange<std::size_t>(1, 64), fdp);

    TextStore store{ByteBuffer(opened.view().data(), initial.size(), [](const char*, std::size_t) {})};
    storemodel::Model model{initial};
    auto pick = [&fdp](std::size_t n) { return fdp.ConsumeIntegralInRange<std::size_t>(0, n - 1); };
    auto bytes = [&fdp](std::size_t max) { return fdp.ConsumeRandomLengthString(max); };
    storemodel::ChangeCheck changes{store};
    for (int step = 0; step < 300 && fdp.remaining_bytes() > 0; ++step) {
        const storemodel::Op op = storemodel::nextOp(model, pick, bytes);
        const std::string before = model.text();
        changes.before(store);
        storemodel::apply(store, op);
        model.apply(op);
        std::string diff = storemodel::mismatch(store, model, {pick(model.text().size() + 2)}, 48);
        if (diff.empty())
            diff = changes.after(store, before, op);
        if (!diff.empty())
            std::fprintf(stderr, "step %d, op %d: %s\n", step, int(op.kind), diff.c_str());
        FUZZ_CHECK(diff.empty());
    }
    return 0;
}
