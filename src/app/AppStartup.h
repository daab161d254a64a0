#ifndef APPSTARTUP_H
#define APPSTARTUP_H

#include <QString>

// The start-up steps of the program, in the order main runs them;
// createAppDirectories() is in platform/AppPaths.h.

// Before anything writes a file: a write past the file size limit (ulimit -f)
// then fails with "File too large", as on a full disk, and the code that
// wrote says so, instead of SIGXFSZ ending the process without a word.
void ignoreFileSizeSignal();

// Background threads: the cloud's request worker and the logger. Call it from
// the GUI thread: exit() called there other than after stopLogger() (Qt's X11
// back end calls exit(1) when the display goes away) cancels a download,
// stops the logger and ends the process with exit()'s status without
// destroying any static object, since threads may still run.
void startBackgroundThreads();
// Creates the front controller and registers every command class by name.
void registerAllCommands();
// Opens the local SQLite stores through their commands.
void openDatabases();
// Makes the application font the default font; false when it cannot be loaded.
bool loadApplicationFont();
// Tests only: when the environment variable LUMEVIA_TEST_VOLUMES is set, its
// folders (separated by ':') stand for the mounted volumes in place of the
// system's. Unset, nothing changes. Returns whether folders were installed.
bool useTestVolumeFolders();

// The shut-down, in the order main runs it once the event loop has returned,
// whatever ended it (the exit question, the log-in window's close button, a
// log-out or kill, Ctrl+C): one road for all.

// Deletes the windows still there, the log-in window aside (main's own, which
// goes when main's scope ends, after them): first those closed on the way out
// and waiting for deletion, then every window without a parent that deletes
// itself when closed (the main window with its dialogs and the feedback page,
// the update dialogs), then what their destructors left for later deletion.
// Once no page is left, the feedback pages' profile goes too.
void deleteWindows();
// Ends every thread the program started, before the application object and
// the library globals they use go: a running update download (cancelled), a
// writer's thread it left waiting for the disk, the front controller's
// thread and the cloud's request worker, waiting at most 10 s for all of them
// together. False when one did not end in time: main then ends through
// exitKeepingGlobals(). The export worker has ended with its window. The
// logger goes last, through stopLogger().
bool stopBackgroundThreads();
// Ends the logger's thread, after main's last line and before the
// application object goes: what was logged before is in the file, a pruning
// pass under way ends early, and what is logged later goes to the standard
// error only. From then on exit() is main's own.
void stopLogger();
// Ends the process with status at once, after the standard streams: no
// destructor of the application object or of a static object runs, since a
// thread that did not end may still use them.
[[noreturn]] void exitKeepingGlobals(int status);

#endif // APPSTARTUP_H
