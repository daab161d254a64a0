#include "app/CrashDumpFilter.h"

#include "platform/CrashHandler.h"

const char* const CrashNoticeText = "ths process crash!please wait senconds";

void installCrashDumpFilter()
{
    // The executable's folder, not the working directory: main makes the
    // program folder current only once the application object exists, and a
    // crash before that must not write into the caller's folder.
    QString dumpPath;
    QStringList notice;
    const QString dir = CrashHandler::programDirPath();
    if (!dir.isEmpty()) {
        dumpPath = dir + "/crash/crash.dmp";
        notice << dir + "/LumeviaCrashNotice" << QString::fromUtf8(CrashNoticeText);
    }
    CrashHandler::install(dumpPath, notice);
}
