/*
 * Holds the program's settings, stored in an INI file under the application folder and read
 * through QSettings. A lazily created singleton loads the CommSetting switches and the save path
 * via LoadAllSettingInfos under m_mutex, and GetCommSettingInfo copies part of them out. The
 * language, login-page and list-mode getters read the file on every call instead, and when their
 * key is absent they write a default through the matching Save method. The drive list used for a
 * fallback save path comes from a replaceable provider guarded by its own mutex.
 */
#include "Models/SettingModel.h"

#include "platform/AppPaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>
#include <QSettings>

namespace {
QMutex g_providerMutex;
SettingModel::DriveRootsProvider g_driveRootsProvider;

const char* const kCicularRecord = "CommSetting/cicularRecord";

// Keys written as true when the file has no "CommSetting/cicularRecord".
const char* const kDefaultOnKeys[] = {
    "CommSetting/cicularRecord", "CommSetting/autoRecord", "CommSetting/autoCheckUpdate", "CommSetting/autoLogin",
    "CommSetting/powerOnLogin",  "CommSetting/popVideo",   "CommSetting/alarmSound",
};
} // namespace

// Created on the first call and never deleted; the static mutex keeps two simultaneous first calls
// from both constructing one.
SettingModel* SettingModel::getInstance()
{
    static QMutex mutex;
    static SettingModel* instance = nullptr;
    QMutexLocker locker(&mutex);
    if (!instance)
        instance = new SettingModel();
    return instance;
}

QString SettingModel::settingsFilePath()
{
    return appDirPath() + "/configs/settinginfo.ini";
}

void SettingModel::setDriveRootsProvider(DriveRootsProvider provider)
{
    QMutexLocker locker(&g_providerMutex);
    g_driveRootsProvider = std::move(provider);
}

QStringList SettingModel::driveRoots()
{
    {
        QMutexLocker locker(&g_providerMutex);
        // The provider runs while g_providerMutex is held, so it must not call
        // setDriveRootsProvider itself.
        if (g_driveRootsProvider)
            return g_driveRootsProvider();
    }
    QStringList roots;
    // Without a provider, the roots are every filesystem root Qt reports.
    const QFileInfoList drives = QDir::drives();
    for (const QFileInfo& drive : drives)
        roots << drive.absoluteFilePath();
    return roots;
}

int SettingModel::LoadAllSettingInfos()
{
    QMutexLocker locker(&m_mutex);
    QSettings settings(settingsFilePath(), QSettings::IniFormat);

    fileSavePath = settings.value("CommSetting/fileSavePath").toString();
    if (fileSavePath.isEmpty()) {
        qDebug() << "fileSavePath is empty!";
        const QStringList roots = driveRoots();
        if (!roots.isEmpty()) {
            // The second root is preferred when there are at least two: roots {"C:/", "D:/"} give
            // "D:/CMSFiles", and a single "/" gives "/CMSFiles".
            const QString root = roots.size() >= 2 ? roots.at(1) : roots.at(0);
            const QString rootPath = QFileInfo(root).absoluteFilePath();
            qDebug() << "SettingModel::LoadAllSettingInfos" << rootPath;
            QString path = rootPath;
            if (!path.endsWith('/'))
                path += '/';
            path += "CMSFiles";
            QDir dir(path);
            // If the folder neither exists nor can be made, fileSavePath stays empty; it also
            // stays empty when there are no roots at all.
            if (dir.exists() || dir.mkdir(path))
                fileSavePath = path;
            else
                qDebug() << "SettingModel::LoadAllSettingInfos"
                         << ",create folder fail:" << path;
        }
    }

    // A missing cicularRecord key marks a file that was never initialised, so the seven listed
    // switches are written true before being read back; autoTalking is not among them and reads as
    // false.
    if (!settings.contains(kCicularRecord)) {
        for (const char* key : kDefaultOnKeys)
            settings.setValue(key, true);
    }

    // Absent keys read as false, because toBool on an invalid QVariant gives false.
    cicularRecord = settings.value("CommSetting/cicularRecord").toBool();
    autoRecord = settings.value("CommSetting/autoRecord").toBool();
    autoCheckUpdate = settings.value("CommSetting/autoCheckUpdate").toBool();
    autoLogin = settings.value("CommSetting/autoLogin").toBool();
    powerOnLogin = settings.value("CommSetting/powerOnLogin").toBool();
    autoTalking = settings.value("CommSetting/autoTalking").toBool();
    popVideo = settings.value("CommSetting/popVideo").toBool();
    alarmSound = settings.value("CommSetting/alarmSound").toBool();
    return 0;
}

void SettingModel::GetCommSettingInfo(CommSettingInfo& info)
{
    QMutexLocker locker(&m_mutex);
    // Only the path and five switches are copied; popVideo, alarmSound and autoTalking stay inside
    // this object.
    info.fileSavePath = fileSavePath;
    info.cicularRecord = cicularRecord;
    info.autoRecord = autoRecord;
    info.autoCheckUpdate = autoCheckUpdate;
    info.autoLogin = autoLogin;
    info.powerOnLogin = powerOnLogin;
}

int SettingModel::GetLanguageType()
{
    {
        // The reading QSettings is scoped so that it is destroyed before SaveLanguageType opens
        // its own on the same file.
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        if (settings.contains("languageSet/languageType"))
            return settings.value("languageSet/languageType").toInt();
    }
    const QLocale locale;
    // Any Chinese locale maps to 1 and every other language to 0; the choice is saved, so the next
    // call reads it from the file.
    const int type = locale.language() == QLocale::Chinese ? 1 : 0;
    qDebug("%s system language type:%s\n", "SettingModel::GetLanguageType", qUtf8Printable(locale.name()));
    SaveLanguageType(type);
    return type;
}

int SettingModel::GetLoginViewPageType()
{
    {
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        if (settings.contains("loginViewPageSet/loginViewPageType"))
            return settings.value("loginViewPageSet/loginViewPageType").toInt();
    }
    // The first call with no stored value writes 0, so later calls find the key.
    SaveLoginViewPageType(0);
    return 0;
}

bool SettingModel::GetMainWindowViewIsListMode()
{
    {
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        if (settings.contains("mainWindowViewConf/isListMode"))
            return settings.value("mainWindowViewConf/isListMode").toInt() != 0;
    }
    SaveMainWindowViewIsListMode(false);
    return false;
}

void SettingModel::SaveLanguageType(int type)
{
    qDebug("%s: type=%d\n", "SettingModel::SaveLanguageType", type);
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue("languageSet/languageType", type);
}

void SettingModel::SaveLoginViewPageType(int type)
{
    qDebug("%s: type=%d\n", "SettingModel::SaveLoginViewPageType", type);
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue("loginViewPageSet/loginViewPageType", type);
}

void SettingModel::SaveMainWindowViewIsListMode(bool isListMode)
{
    // Written as 1 or 0 rather than a bool, matching the toInt read in
    // GetMainWindowViewIsListMode.
    const int value = isListMode ? 1 : 0;
    qDebug("%s: isListMode=%d\n", "SettingModel::SaveMainWindowViewIsListMode", value);
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue("mainWindowViewConf/isListMode", value);
}
