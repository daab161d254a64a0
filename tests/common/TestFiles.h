#ifndef TESTFILES_H
#define TESTFILES_H

// Whole-file reads and writes for tests that set up or inspect files.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace TestFiles {

// Empty when path cannot be read, or is empty (QFile would warn about that).
inline QByteArray readAll(const QString& path)
{
    if (path.isEmpty())
        return QByteArray();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces path's content with data, making its folder first; false unless
// all of it was written.
inline bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// All files under dir (hidden ones included), relative to it, sorted.
inline QStringList filesUnder(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The text of dir's files that match nameFilters (all of them when empty),
// one after another in name order: a log spread over files reads as one.
inline QString joinedText(const QString& dir, const QStringList& nameFilters = {})
{
    QString text;
    for (const QFileInfo& f : QDir(dir).entryInfoList(nameFilters, QDir::Files, QDir::Name))
        text += QString::fromUtf8(readAll(f.filePath()));
    return text;
}

} // namespace TestFiles

#endif // TESTFILES_H
