#include "app/CrashDumpFilter.h"

#include "platform/CrashHandler.h"

const char* const CrashNoticeText = "ths process crash!please wait senconds";

void installCrashDumpFilter()
{
    QStringList notice;
    const QString dir = CrashHandler::programDirPath();
    if (!dir.isEmpty())
        notice << dir + "/LumeviaCrashNotice" << QString::fromUtf8(CrashNoticeText);
    CrashHandler::install("./crash/crash.dmp", notice);
}
