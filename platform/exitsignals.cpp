/*
 * Routes SIGTERM, SIGHUP and SIGINT into the Qt event loop through a pipe. The handler writes the
 * signal number as one byte; a socket notifier on the read end calls drain, which emits received
 * once per byte. The constructor saves the previous actions, and the destructor puts them back
 * before closing the pipe.
 */
#include "exitsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGINT};
// A global, since the handler cannot reach the instance; -1 means no instance is active.
int pipeEnds[2] = {-1, -1};

// Only what is safe in a signal handler: one write(), errno kept.
void onSignal(int s)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(s);
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &b, 1);
    errno = saved;
}

}  // namespace

ExitSignals::ExitSignals(QObject* parent) : QObject(parent)
{
    Q_ASSERT_X(pipeEnds[0] < 0, "ExitSignals", "one instance at a time");
    // With O_NONBLOCK, a write to a full pipe drops the byte instead of blocking, and drain stops
    // once the pipe is empty.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;  // the signals keep their default: the program ends as before
    }
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &ExitSignals::drain);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &sa, &previous[i]);
}

ExitSignals::~ExitSignals()
{
    if (pipeEnds[0] < 0)
        return;
    // Restored before the pipe closes, so the handler never writes to a closed descriptor.
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
    delete notifier;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void ExitSignals::drain()
{
    unsigned char b;
    while (::read(pipeEnds[0], &b, 1) == 1)
        emit received(int(b));
}
