#ifndef OPENGATECONTROL_H
#define OPENGATECONTROL_H

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The test's side of the OpenGate shim (tests/shell/OpenGate.cpp): the
// folder of a gate with its FIFO "release", and the letting go of a holder.
namespace OpenGateControl {

inline QString releaseFifo(const QString& dir)
{
    return dir + "/release";
}

// Makes dir (and its parents) with the FIFO "release" in it.
inline bool makeGate(const QString& dir)
{
    return QDir().mkpath(dir) && ::mkfifo(QFile::encodeName(releaseFifo(dir)).constData(), 0600) == 0;
}

// Opens the FIFO for writing once, without waiting, and closes it: a reader
// held in its open() goes on. False when no reader was there (ENXIO) or the
// FIFO could not be opened; a caller that expects a holder soon tries again.
inline bool openGate(const QString& fifoPath)
{
    const int fd = ::open(QFile::encodeName(fifoPath).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace OpenGateControl

#endif // OPENGATECONTROL_H
