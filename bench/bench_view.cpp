// One keystroke through the editor's view, from the key event to the end of
// its repaint, in 10 MB of ~60-byte lines and in a 10 MB single line, wrap
// on and off, at the start, the middle and the end. The first key after
// opening is its own case, since it pays for the first layout.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "textbuffer.h"
#include "textgen.h"
#include "textview.h"

namespace {

constexpr std::size_t kMB = 1 << 20;

struct Shown {
    TextBuffer buffer;
    TextView view{&buffer};

    Shown(bool lineBreaks, bool wrap)
    {
        const Text& t = cachedText(10 * kMB, lineBreaks);
        buffer.load(ByteBuffer(t.data(), t.size(), [](const char*, std::size_t) {}));
        view.setWrapping(wrap);
        view.resize(800, 600);
        view.show();
        QApplication::processEvents();
    }
    void placeCaret(int where)
    {
        const std::size_t at = where == 0 ? 0 : where == 1 ? buffer.size() / 2 : buffer.size();
        view.setSelection(at, at);
        view.viewport()->repaint();
    }
    void key()
    {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(&view, &e);
        view.viewport()->repaint();
    }
};

// Arguments: one line or lines, wrap, where (0 start, 1 middle, 2 end).
void BM_Keystroke(benchmark::State& state)
{
    Shown s(state.range(0) == 0, state.range(1) != 0);
    s.placeCaret(int(state.range(2)));
    for (auto _ : state)
        s.key();
}

void BM_FirstKeystroke(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        {
            Shown s(state.range(0) == 0, state.range(1) != 0);
            s.placeCaret(int(state.range(2)));
            state.ResumeTiming();
            s.key();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

void cases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"one_line", "wrap", "where"});
    for (int oneLine : {0, 1})
        for (int wrap : {1, 0})
            for (int where : {0, 1, 2})
                b->Args({oneLine, wrap, where});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Keystroke)->Apply(cases);
BENCHMARK(BM_FirstKeystroke)->Apply(cases)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
