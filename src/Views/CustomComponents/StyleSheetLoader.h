#ifndef STYLESHEETLOADER_H
#define STYLESHEETLOADER_H

#include <QString>
#include <QStringList>

class QWidget;

// Every window reads its look from appDirPath() + "/resource/lvqss/" + name + ".qss".
// When the file cannot be opened the window stays unstyled and the line
// "read qss  "/resource/lvqss/<name>.qss"  err: "<app folder>"" is logged.
// Returns whether the sheet was applied.
bool loadStyleSheet(QWidget* widget, const QString& sheetName);

// Several sheets set as one on widget, in the order given, so that one sheet
// can style many children of a kind. A sheet that cannot be read is left out
// with the log line of loadStyleSheet. Returns whether every sheet was applied.
bool loadStyleSheets(QWidget* widget, const QStringList& sheetNames);

// The sheet's text (UTF-8), empty with *ok = false when it cannot be read;
// nothing is logged. Used by callers that combine sheets or inspect them.
QString readStyleSheet(const QString& sheetName, bool* ok = nullptr);

// "/resource/lvqss/<name>.qss", the path the log line and the loader use.
QString styleSheetRelativePath(const QString& sheetName);

#endif // STYLESHEETLOADER_H
