#ifndef TERMINATIONSIGNALS_H
#define TERMINATIONSIGNALS_H

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a desktop log-out, kill, Ctrl+C, the
// closing of the terminal it was started from) into the Qt signal
// terminationRequested in the thread that made the object, through a
// pipe: the signal handler only writes the signal's number into it. SIGHUP
// ignored at start (nohup) stays ignored. Only one object may exist at a
// time; it gives the signals it handles their default actions when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void onReadable();

    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

// What the program does on terminationRequested: logs it and ends the event
// loop with 128 + the signal's number. The windows see the loop end
// (QCoreApplication::aboutToQuit): a running export is abandoned there, and
// the logger writes what is queued when main stops it. A second signal
// meanwhile takes its default action and ends the program at once.
void endOnTerminationSignal(int signalNumber);

#endif // TERMINATIONSIGNALS_H
