/*
 * Loads two JSON device files for the current account: the preset list maps device ids to the
 * numbered video windows, and the device configuration gives each device a definition level. Paths
 * come from the account id held by WebApiModel, or from local-network names when there is none.
 * Both loaders read through readDeviceFile(), which caps the size, and walk the array objects with
 * visitDeviceObjects(). Both always return true. A definition level of 0 to 3 also sets the
 * device's video channel count in DevGdmModelData.
 */
#include "Models/PlayerModel.h"

#include "Models/DevGdmModelData.h"
#include "Models/WebApiModel.h"
#include "platform/AppPaths.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include <functional>

namespace {

// Empty when the account id is not a plain decimal number: such an id could
// name a file outside configs/, so nothing is read.
QString configFile(const QString& accountSuffix, const QString& lanName)
{
    // With no account id the local-network name is used, e.g. "configs/lanPresetDevice.json"; id
    // "1234" gives "configs/1234PresetDevice.json".
    const QString id = WebApiModel::getInstance()->accountId();
    if (id.isEmpty())
        return appDirPath() + "/configs/" + lanName;
    if (!WebApiModel::isPlainAccountId(id)) {
        qDebug("%s: account id is not a plain number, no device file read\n", "PlayerModel");
        return QString();
    }
    return appDirPath() + "/configs/" + id + accountSuffix;
}

// Reads the whole file; false when it cannot be opened or is too large to be
// a device file.
bool readDeviceFile(const QString& path, QByteArray& data, bool& opened)
{
    opened = false;
    if (path.isEmpty())
        return false;
    QFile file(path);
    opened = file.open(QIODevice::ReadOnly);
    if (!opened)
        return false;
    if (file.size() > PlayerModel::MaxDeviceFileBytes) {
        qDebug("%s: file too large, not read: %s\n", "PlayerModel", qUtf8Printable(path));
        return false;
    }
    // Reading one byte past the limit catches a file that grew after the size check.
    data = file.read(PlayerModel::MaxDeviceFileBytes + 1);
    file.close();
    if (data.size() > PlayerModel::MaxDeviceFileBytes) {
        qDebug("%s: file too large, not read: %s\n", "PlayerModel", qUtf8Printable(path));
        return false;
    }
    return true;
}

// Calls visit(number, deviceId) for every object of a JSON array document;
// number is -1 when the object has no string member numberKey.
void visitDeviceObjects(const QByteArray& data, const QString& numberKey,
                        const std::function<void(int, const QString&)>& visit)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // A parse error or a top level that is not an array visits nothing.
    if (doc.isNull() || error.error != QJsonParseError::NoError || !doc.isArray())
        return;
    const QJsonArray array = doc.array();
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        int number = -1;
        QString did;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // Only string values count, so "Index": 3 as a JSON number leaves the number at -1; a
            // string that is not a number becomes 0.
            if (!it.value().isString())
                continue;
            if (it.key() == numberKey)
                number = it.value().toString().toInt();
            else if (it.key() == QLatin1String("Dev"))
                did = it.value().toString();
        }
        // Called even when "Dev" is missing, with an empty device id.
        visit(number, did);
    }
}

} // namespace

PlayerModel* PlayerModel::getInstance()
{
    static QMutex mutex;
    static PlayerModel* instance = nullptr;
    QMutexLocker locker(&mutex);
    if (!instance)
        instance = new PlayerModel();
    return instance;
}

QString PlayerModel::deviceListPath()
{
    return configFile("PresetDevice.json", "lanPresetDevice.json");
}

QString PlayerModel::deviceConfPath()
{
    return configFile("DeviceConf.json", "lanDeviceConf.json");
}

QString PlayerModel::windowDevice(int index) const
{
    // An index outside 0..35 gives an empty id.
    if (index < 0 || index >= WindowCount)
        return QString();
    return m_windowDevices[static_cast<size_t>(index)];
}

bool PlayerModel::loadDeviceListJson()
{
    QByteArray data;
    bool opened = false;
    if (!readDeviceFile(deviceListPath(), data, opened)) {
        // presetLoaded is reset only when the file cannot be opened; a file that is too large
        // keeps the earlier state. Windows not named in the file keep their earlier devices.
        if (!opened)
            presetLoaded = false;
        return true;
    }
    visitDeviceObjects(data, "Index", [this](int index, const QString& did) {
        if (index < 0 || index >= WindowCount)
            return;
        qDebug("%s: load device list index=%d did=%s\n", "PlayerModel::loadDeviceListJson", index, qUtf8Printable(did));
        m_windowDevices[static_cast<size_t>(index)] = did;
        presetLoaded = true;
    });
    return true;
}

bool PlayerModel::loadDeviceConfJson()
{
    // Cleared first, so a missing or unreadable file leaves no definitions.
    m_definitions.clear();
    QByteArray data;
    bool opened = false;
    if (!readDeviceFile(deviceConfPath(), data, opened))
        return true;
    qDebug() << "PlayerModel::loadDeviceConfJson" << QString::fromUtf8(data) << Qt::endl;

    DevGdmModelData* devices = DevGdmModelData::getInstance();
    visitDeviceObjects(data, "Definition", [this, devices](int level, const QString& did) {
        if (level < 0)
            return;
        qDebug("%s: load device list Definition=%d did=%s\n", "PlayerModel::loadDeviceConfJson", level,
               qUtf8Printable(did));
        m_definitions[did] = level;
        DevGdmInfo info;
        devices->GetDeviceGdmInfo(did, info);
        // Level n from 0 to 3 gives 4 - n channels, e.g. level 1 gives 3. For an unknown device
        // the lookup leaves the default count of 2, so level 2 adds no record. Levels above 3 are
        // stored but change no count.
        if (level <= 3 && info.videoChCnt != 4 - level)
            devices->SetDeviceVideoChCnt(did, 4 - level);
    });
    return true;
}
