#ifndef DEVGDMINFO_H
#define DEVGDMINFO_H

#include <QString>

// One device's record of the device files.
struct DevGdmInfo
{
    QString did;
    int online = 0;
    int videoChCnt = 2;
    QString nickName;
    int almEvtNoDisturb = 0;
};

#endif // DEVGDMINFO_H
