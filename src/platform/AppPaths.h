#ifndef APPPATHS_H
#define APPPATHS_H

#include <QString>

// The program's own folder, under which every data path lives ("/configs",
// "/log", "/resource", ...). It is QCoreApplication::applicationDirPath()
// unless a test points it at a temporary folder of its own.
QString appDirPath();
void setAppDirPathOverride(const QString& path); // empty: back to the program folder

#endif // APPPATHS_H
