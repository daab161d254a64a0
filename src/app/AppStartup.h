#ifndef APPSTARTUP_H
#define APPSTARTUP_H

#include <QString>

// The start-up steps of the program, in the order main runs them; the first,
// createAppDirectories(), is in platform/AppPaths.h.

// Background threads: the cloud's request worker and the logger.
void startBackgroundThreads();
// Ends the request worker once the event loop has returned, before the
// application object and the library globals it uses are destroyed; the
// logger goes last, with the other static objects.
void stopBackgroundThreads();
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

#endif // APPSTARTUP_H
