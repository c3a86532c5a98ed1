// qirun-script-helper: evaluates the editor's expressions in a process of its
// own, so that a runaway or crashing script never takes the editor with it.
//
// Protocol on stdin/stdout, one request then one reply, repeated until stdin
// closes. Integers are 4 bytes, little-endian; texts are UTF-16 code units in
// the machine's byte order (both ends run on the same machine), which carries
// any QString, lone surrogates and raw-byte placeholders included.
//   request: budget in milliseconds, unit count, units
//   reply:   'V' (a value) or 'F' (failure), unit count, units
// The engine lives as long as the process, so names assigned by one
// expression stay defined for the next. Besides the language's own, the
// engine knows the arithmetic names sqrt, sin, cos, tan, log, ln, abs, round,
// floor, ceil, pi and e.
#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define QIRUN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QIRUN_ASAN 1
#endif
#endif

namespace {

// Built-ins such as String.prototype.repeat ignore interruption and can ask
// for gigabytes; with this cap they fail instead of swapping the machine.
constexpr rlim_t kMemoryLimit = rlim_t(1) << 30;
// A longer text cannot be a request from the editor.
constexpr std::uint32_t kMaxUnits = 1u << 30;

bool readAll(void* data, std::size_t n)
{
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t got = ::read(STDIN_FILENO, p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= std::size_t(got);
    }
    return true;
}

bool writeAll(const void* data, std::size_t n)
{
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, p, n);
        if (put <= 0)
            return false;
        p += put;
        n -= std::size_t(put);
    }
    return true;
}

std::uint32_t fromLittleEndian(const unsigned char b[4])
{
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

void toLittleEndian(std::uint32_t v, unsigned char b[4])
{
    for (int i = 0; i < 4; ++i)
        b[i] = (v >> (8 * i)) & 0xFF;
}

// Interrupts the engine when an evaluation outlives its budget. Plain loops
// and recursion stop at once; built-ins do not, and the editor's own
// wall-clock limit ends those by killing this process.
class Watchdog {
public:
    explicit Watchdog(QJSEngine& engine) : engine(engine), thread([this] { run(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    void arm(std::chrono::milliseconds budget)
    {
        {
            std::lock_guard lock(mutex);
            deadline = std::chrono::steady_clock::now() + budget;
        }
        wake.notify_all();
    }

    // After this returns the watchdog no longer touches the engine for the
    // evaluation just finished, so clearing the interruption is safe.
    void disarm()
    {
        std::lock_guard lock(mutex);
        deadline.reset();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex);
        while (!quit) {
            if (!deadline) {
                wake.wait(lock);
                continue;
            }
            if (wake.wait_until(lock, *deadline) == std::cv_status::timeout && deadline
                && std::chrono::steady_clock::now() >= *deadline) {
                engine.setInterrupted(true);
                deadline.reset();
            }
        }
    }

    QJSEngine& engine;
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool quit = false;
    std::thread thread;
};

// Strings, numbers and booleans have a text form; anything else (undefined,
// null, objects, arrays, functions, symbols, errors) counts as a failure.
std::optional<QString> valueText(const QJSValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNumber()) {
        const double d = v.toNumber();
        if (d == 0)
            return QStringLiteral("0");  // no "-0"
        if (std::isnan(d))
            return QStringLiteral("NaN");
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        // 15 significant digits hide binary noise (0.1+0.2 is 0.3); the 'g'
        // form always writes the zero before a leading point ("0.5").
        return QString::number(d, 'g', 15);
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef __linux__
    // Go when the editor goes, even in the middle of a long built-in.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    std::signal(SIGPIPE, SIG_IGN);
#ifndef QIRUN_ASAN
    // AddressSanitizer reserves terabytes of shadow memory, so a sanitized
    // build relies on the editor's time limit alone.
    const rlimit limit{kMemoryLimit, kMemoryLimit};
    setrlimit(RLIMIT_AS, &limit);
#endif

    QCoreApplication app(argc, argv);
    QJSEngine engine;
    // The names people use in arithmetic, as plain globals that an
    // expression may still assign; log is the common logarithm, ln the
    // natural one.
    engine.evaluate(QStringLiteral("var sqrt = Math.sqrt, sin = Math.sin, cos = Math.cos, tan = Math.tan,"
                                   " log = Math.log10, ln = Math.log, abs = Math.abs, round = Math.round,"
                                   " floor = Math.floor, ceil = Math.ceil, pi = Math.PI, e = Math.E;"));
    Watchdog watchdog(engine);

    for (;;) {
        unsigned char header[8];
        if (!readAll(header, sizeof header))
            return 0;
        const std::uint32_t budgetMs = fromLittleEndian(header);
        const std::uint32_t units = fromLittleEndian(header + 4);
        if (units > kMaxUnits)
            return 1;
        QString expression(qsizetype(units), Qt::Uninitialized);
        if (!readAll(expression.data(), std::size_t(units) * sizeof(char16_t)))
            return 0;

        QStringList exceptionTrace;
        watchdog.arm(std::chrono::milliseconds(budgetMs));
        const QJSValue value = engine.evaluate(expression, QString(), 1, &exceptionTrace);
        watchdog.disarm();
        engine.setInterrupted(false);

        // A thrown value that is not an Error (throw 5) shows only in the trace.
        std::optional<QString> text;
        if (exceptionTrace.isEmpty() && !value.isError())
            text = valueText(value);

        unsigned char reply[5];
        reply[0] = text ? 'V' : 'F';
        const QString out = text.value_or(QString());
        toLittleEndian(std::uint32_t(out.size()), reply + 1);
        if (!writeAll(reply, sizeof reply)
            || !writeAll(out.constData(), std::size_t(out.size()) * sizeof(char16_t)))
            return 0;
    }
}
