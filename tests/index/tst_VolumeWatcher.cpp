#include "platform/FolderVolumeProvider.h"
#include "platform/VolumeWatcher.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class tst_VolumeWatcher : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setVolumeProviderOverride(nullptr); }

    void reportsArrivalAndRemoval();
    void startsWithTheSystemVolumes();
};

void tst_VolumeWatcher::reportsArrivalAndRemoval()
{
    QTemporaryDir dir;
    auto provider = std::make_shared<FolderVolumeProvider>();
    provider->addVolume(dir.path() + "/a");
    setVolumeProviderOverride(provider);

    VolumeWatcher watcher;
    QCOMPARE(watcher.volumes().size(), 1);
    QSignalSpy added(&watcher, &VolumeWatcher::volumeAdded);
    QSignalSpy removed(&watcher, &VolumeWatcher::volumeRemoved);

    watcher.rescan(); // nothing changed
    QCOMPARE(added.count(), 0);
    QCOMPARE(removed.count(), 0);

    provider->addVolume(dir.path() + "/b", "CARD");
    watcher.rescan();
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).value<Volume>().displayName, QString("CARD"));
    QCOMPARE(added.at(0).at(0).value<Volume>().mountRoot, dir.path() + "/b");

    provider->removeVolume(dir.path() + "/a");
    watcher.rescan();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).value<Volume>().mountRoot, dir.path() + "/a");
    QCOMPARE(added.count(), 1);
    QCOMPARE(watcher.volumes().size(), 1);
}

void tst_VolumeWatcher::startsWithTheSystemVolumes()
{
    VolumeWatcher watcher;
    QCOMPARE(watcher.volumes(), mountedVolumes());
}

QTEST_GUILESS_MAIN(tst_VolumeWatcher)
#include "tst_VolumeWatcher.moc"
