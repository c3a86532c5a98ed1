// The wrap model kept up to date through edits against one laid out afresh,
// driven by the fuzzer's bytes: the width (or none), tab stops, long lines
// laid out in parts, the helper thread, and then the text store's edits,
// undos and redos (the same plain-string model as the store's target), with
// questions and partial layouts between them. After every step the model's
// own records must hold together, and what it answers must be what a fresh
// model answers.
#include <fuzzer/FuzzedDataProvider.h>

#include "common.h"
#include "textstore.h"
#include "textstore_model.h"
#include "wrapmodel.h"

namespace {

// ASCII 1, a byte that starts no character 1.5, any other character 2, with
// a little more for some, so that a character taken for another shows.
double advance(char32_t c)
{
    const double base = c >= 0xF700 && c <= 0xF7FF ? 1.5 : c < 0x80 ? 1.0 : 2.0;
    return base + double(c % 3) / 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    static const double widths[] = {0, 3, 7.5, 16, 40};
    const double width = widths[fdp.ConsumeIntegralInRange<std::size_t>(0, std::size(widths) - 1)];
    const double tabStop = fdp.ConsumeBool() ? 4 : 0;
    const std::size_t part = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<std::size_t>(8, 200) : 0;
    const bool helped = fdp.ConsumeBool();
    const std::size_t repeat = fdp.ConsumeIntegralInRange<std::size_t>(1, 16);
    const std::string unit = fdp.ConsumeRandomLengthString(300);
    std::string initial;
    for (std::size_t i = 0; i < repeat; ++i)
        initial += unit;

    TextStore store{initial};
    storemodel::Model model{initial};
    WrapModel wrap(store, advance, width);
    wrap.setTabStop(tabStop);
    if (part)
        wrap.setPartBytes(part);
    if (helped)
        wrap.setHelperThresholds(0, 256);
    const auto fresh = [&] {
        auto m = std::make_unique<WrapModel>(store, advance, width);
        m->setTabStop(tabStop);
        return m;
    };
    auto pick = [&fdp](std::size_t n) { return fdp.ConsumeIntegralInRange<std::size_t>(0, n - 1); };
    auto bytes = [&fdp](std::size_t max) { return fdp.ConsumeRandomLengthString(max); };
    const auto check = [&](int step, const char* when) {
        const std::string problem = wrap.checkInvariants();
        if (!problem.empty())
            std::fprintf(stderr, "step %d, %s: %s\n", step, when, problem.c_str());
        FUZZ_CHECK(problem.empty());
    };
    for (int step = 0; step < 100 && fdp.remaining_bytes() > 0; ++step) {
        switch (pick(4)) {
        case 0:
            wrap.displayLine(pick(wrap.displayLineCount()));
            break;
        case 1:
            wrap.layOutSome(pick(600) + 1, pick(store.lineCount() + 1));
            break;
        case 2:
            wrap.checkpointBefore(pick(store.size() + 1));
            break;
        default:
            break;
        }
        check(step, "after a question");
        const storemodel::Op op = storemodel::nextOp(model, pick, bytes);
        const std::uint64_t revision = store.revision();
        storemodel::apply(store, op);
        model.apply(op);
        if (store.revision() != revision) {
            const TextStore::Span c = store.lastChange();
            wrap.edited(c.offset, c.removed, c.inserted);
        }
        check(step, "after an edit");
        const auto expected = fresh();
        // Laid out in parts, the model is asked here and there, so that the
        // next edit meets lines laid out in part; else it is compared whole.
        if (part && fdp.ConsumeBool()) {
            const std::size_t offset = pick(store.size() + 1);
            const bool atLineEnd = fdp.ConsumeBool();
            FUZZ_CHECK(wrap.displayLine(wrap.displayLineAt(offset, atLineEnd)) ==
                       expected->displayLine(expected->displayLineAt(offset, atLineEnd)));
            FUZZ_CHECK(wrap.checkpointBefore(offset).offset == expected->checkpointBefore(offset).offset);
        } else {
            FUZZ_CHECK(wrap.displayLines() == expected->displayLines());
            if (width == 0) {
                const std::size_t line = pick(store.lineCount());
                FUZZ_CHECK(wrap.lineWidth(line) == expected->lineWidth(line));
            }
        }
        check(step, "after the comparison");
    }
    return 0;
}
