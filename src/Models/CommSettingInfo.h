#ifndef COMMSETTINGINFO_H
#define COMMSETTINGINFO_H

#include <QString>

// Snapshot of the general settings handed out by SettingModel.
struct CommSettingInfo
{
    QString fileSavePath;
    bool cicularRecord = false;
    bool autoRecord = false;
    bool autoCheckUpdate = false;
    bool autoLogin = false;
    bool powerOnLogin = false;
};

#endif // COMMSETTINGINFO_H
