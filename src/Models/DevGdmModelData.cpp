/*
 * Keeps per-device records in a map guarded by one mutex, so the shared instance from
 * getInstance() can be read and updated from several threads.
 */
#include "Models/DevGdmModelData.h"

#include <QMutexLocker>

DevGdmModelData* DevGdmModelData::getInstance()
{
    static QMutex mutex;
    static DevGdmModelData* instance = nullptr;
    QMutexLocker locker(&mutex);
    if (!instance)
        instance = new DevGdmModelData();
    return instance;
}

bool DevGdmModelData::GetDeviceGdmInfo(const QString& did, DevGdmInfo& out)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_devices.constFind(did);
    if (it == m_devices.constEnd())
        return false;
    // Copied under the lock, so the caller's copy is unaffected by later updates.
    out = it.value();
    return true;
}

void DevGdmModelData::SetDeviceVideoChCnt(const QString& did, int count)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_devices.find(did);
    // An unknown id gets a new record with default fields except the given channel count.
    if (it == m_devices.end()) {
        DevGdmInfo info;
        info.did = did;
        info.videoChCnt = count;
        m_devices.insert(did, info);
        return;
    }
    it->videoChCnt = count;
}
