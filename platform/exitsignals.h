#pragma once
// The signals that end a desktop session or a terminal run (SIGTERM, SIGHUP,
// SIGINT), delivered into the event loop: the handler only writes the
// signal's number to a pipe, and the loop reads it from there.
#include <QObject>

#include <csignal>

class QSocketNotifier;

class ExitSignals : public QObject {
    Q_OBJECT
public:
    // Takes over the three signals until destroyed; one instance at a time.
    explicit ExitSignals(QObject* parent = nullptr);
    ~ExitSignals() override;

signals:
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier* notifier = nullptr;
    struct sigaction previous[3];
};
