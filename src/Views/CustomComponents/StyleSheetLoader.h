#ifndef STYLESHEETLOADER_H
#define STYLESHEETLOADER_H

#include <QString>

class QWidget;

// Every window reads its look from appDirPath() + "/resource/lvqss/" + name + ".qss".
// When the file cannot be opened the window stays unstyled and the line
// "read qss  "/resource/lvqss/<name>.qss"  err: "<app folder>"" is logged.
// Returns whether the sheet was applied.
bool loadStyleSheet(QWidget* widget, const QString& sheetName);

// The sheet's text (UTF-8), empty with *ok = false when it cannot be read;
// nothing is logged. Used by callers that combine sheets or inspect them.
QString readStyleSheet(const QString& sheetName, bool* ok = nullptr);

// "/resource/lvqss/<name>.qss", the path the log line and the loader use.
QString styleSheetRelativePath(const QString& sheetName);

#endif // STYLESHEETLOADER_H
