#ifndef VOLUMEWATCHER_H
#define VOLUMEWATCHER_H

#include "platform/Volume.h"

#include <QList>
#include <QObject>

class QSocketNotifier;
class QTimer;

Q_DECLARE_METATYPE(Volume)

// Tells when a volume is mounted or unmounted (the volume arrival and removal
// the windows follow). Woken by the kernel when the mount table changes, or
// polling when that cannot be watched; compares the volumes of the provider
// in use by mount root.
class VolumeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit VolumeWatcher(QObject* parent = nullptr);
    ~VolumeWatcher() override;

    QList<Volume> volumes() const { return m_volumes; }

public slots:
    // Lists the volumes again and reports the differences.
    void rescan();

signals:
    void volumeAdded(const Volume& volume);
    void volumeRemoved(const Volume& volume);

private:
    QList<Volume> m_volumes;
    int m_mountsFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_pollTimer = nullptr;
};

#endif // VOLUMEWATCHER_H
