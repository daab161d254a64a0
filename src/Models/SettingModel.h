#ifndef SETTINGMODEL_H
#define SETTINGMODEL_H

#include "Models/CommSettingInfo.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

// The settings of the program, kept in "<app folder>/configs/settinginfo.ini".
// The "CommSetting/" switches are loaded once; the three view settings are
// read from and written to the file on every call.
class SettingModel
{
public:
    static SettingModel* getInstance();

    int LoadAllSettingInfos();
    void GetCommSettingInfo(CommSettingInfo& info);

    int GetLanguageType();
    int GetLoginViewPageType();
    bool GetMainWindowViewIsListMode();
    void SaveLanguageType(int type);
    void SaveLoginViewPageType(int type);
    void SaveMainWindowViewIsListMode(bool isListMode);

    static QString settingsFilePath();

    // The drive roots the save-path fallback chooses from; QDir::drives() unless
    // replaced (tests point it at their own folders). Null restores the default.
    using DriveRootsProvider = std::function<QStringList()>;
    static void setDriveRootsProvider(DriveRootsProvider provider);

private:
    SettingModel() = default;
    static QStringList driveRoots();

    QMutex m_mutex;
    QString fileSavePath;
    bool cicularRecord = false;
    bool autoRecord = false;
    bool autoCheckUpdate = false;
    bool autoLogin = false;
    bool powerOnLogin = false;
    bool popVideo = false;
    bool alarmSound = false;
    bool autoTalking = false;
};

#endif // SETTINGMODEL_H
