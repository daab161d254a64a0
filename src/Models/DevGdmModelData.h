/*
 * Declares the process-wide store of DevGdmInfo records keyed by device id; the private
 * constructor leaves getInstance() as the only source.
 */
#ifndef DEVGDMMODELDATA_H
#define DEVGDMMODELDATA_H

#include "Models/DevGdmInfo.h"

#include <QMap>
#include <QMutex>
#include <QString>

// Per-device records, keyed by device id.
class DevGdmModelData
{
public:
    static DevGdmModelData* getInstance();

    bool GetDeviceGdmInfo(const QString& did, DevGdmInfo& out);
    void SetDeviceVideoChCnt(const QString& did, int count);

private:
    DevGdmModelData() = default;

    // Held by both accessors around every access to m_devices.
    QMutex m_mutex;
    QMap<QString, DevGdmInfo> m_devices;
};

#endif // DEVGDMMODELDATA_H
