#ifndef PLAYERMODEL_H
#define PLAYERMODEL_H

#include <QMap>
#include <QString>

#include <array>

// The devices preset in the numbered video windows and each device's
// definition level, loaded from the account's device files.
class PlayerModel
{
public:
    static PlayerModel* getInstance();

    bool loadDeviceListJson();
    bool loadDeviceConfJson();

    static constexpr int WindowCount = 36;
    // Device files larger than this are not read (a few hundred devices take
    // a few KiB).
    static constexpr qint64 MaxDeviceFileBytes = 8 * 1024 * 1024;

    static QString deviceListPath();
    static QString deviceConfPath();

    QString windowDevice(int index) const;
    bool isPresetLoaded() const { return presetLoaded; }
    QMap<QString, int> definitions() const { return m_definitions; }

    // Public so that tests can start from an empty model; the program uses
    // the one instance of getInstance().
    PlayerModel() = default;

private:
    std::array<QString, WindowCount> m_windowDevices;
    bool presetLoaded = false;
    QMap<QString, int> m_definitions;
};

#endif // PLAYERMODEL_H
