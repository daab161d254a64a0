/*
 * Keeps the last list of mounted volumes, re-reads it when woken, and emits one signal for each
 * volume that appeared or vanished.
 */
#include "platform/VolumeWatcher.h"

#include "platform/VolumeProvider.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kPollIntervalMs = 2000;
}

VolumeWatcher::VolumeWatcher(QObject* parent)
    : QObject(parent)
{
    // Registering Volume lets it travel through queued connections.
    qRegisterMetaType<Volume>("Volume");
    m_volumes = mountedVolumes();
    // The kernel flags /proc/self/mounts as exceptional whenever the mount table changes.
    m_mountsFd = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (m_mountsFd >= 0) {
        m_notifier = new QSocketNotifier(m_mountsFd, QSocketNotifier::Exception, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &VolumeWatcher::rescan);
    } else {
        // When the mounts file cannot be opened, the list is re-read every 2 seconds instead.
        m_pollTimer = new QTimer(this);
        connect(m_pollTimer, &QTimer::timeout, this, &VolumeWatcher::rescan);
        m_pollTimer->start(kPollIntervalMs);
    }
}

VolumeWatcher::~VolumeWatcher()
{
    // The notifier is deleted before its descriptor is closed.
    delete m_notifier;
    if (m_mountsFd >= 0)
        ::close(m_mountsFd);
}

void VolumeWatcher::rescan()
{
    const QList<Volume> now = mountedVolumes();
    const QList<Volume> before = m_volumes;
    // The new list is stored before any signal, so slots that call volumes() already see it.
    m_volumes = now;
    auto holds = [](const QList<Volume>& list, const Volume& v) {
        for (const Volume& other : list) {
            if (other.mountRoot == v.mountRoot)
                return true;
        }
        return false;
    };
    // Only the mount root is compared, so a new display name on the same root emits nothing.
    // Removals are emitted before additions.
    for (const Volume& v : before) {
        if (!holds(now, v))
            emit volumeRemoved(v);
    }
    for (const Volume& v : now) {
        if (!holds(before, v))
            emit volumeAdded(v);
    }
}
