#ifndef CRASHDUMPFILTER_H
#define CRASHDUMPFILTER_H

// The text the user is shown after a crash.
extern const char* const CrashNoticeText; // "ths process crash!please wait senconds"

// Installs the crash-dump handler for the whole process: a crash writes
// "crash/crash.dmp" in the folder of the executable, whatever the working
// directory, shows CrashNoticeText through the program "LumeviaCrashNotice"
// beside the executable and ends the process. When that folder cannot be read
// a crash writes no dump and shows nothing, and still ends the process.
void installCrashDumpFilter();

#endif // CRASHDUMPFILTER_H
