#ifndef APPPATHS_H
#define APPPATHS_H

#include <QString>

// The program's own folder, under which every data path lives ("/configs",
// "/log", "/resource", ...). It is QCoreApplication::applicationDirPath()
// unless a test points it at a temporary folder of its own.
QString appDirPath();
void setAppDirPathOverride(const QString& path); // empty: back to the program folder

// Creates folder path and every missing parent, outermost first; returns path.
QString makePath(QString path);
// The data folders below the program folder; a start-up step.
void createAppDirectories();

#endif // APPPATHS_H
