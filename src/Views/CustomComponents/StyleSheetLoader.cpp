/*
 * Turns a sheet name into a file under the application folder and reads it as UTF-8. One sheet can
 * be applied, or several can be joined into one. The public loaders go through a helper that logs
 * each sheet it cannot read, while readStyleSheet itself stays silent.
 */
#include "Views/CustomComponents/StyleSheetLoader.h"

#include "platform/AppPaths.h"

#include <QDebug>
#include <QFile>
#include <QWidget>

QString styleSheetRelativePath(const QString& sheetName)
{
    return QStringLiteral("/resource/lvqss/") + sheetName + QStringLiteral(".qss");
}

QString readStyleSheet(const QString& sheetName, bool* ok)
{
    QFile file(appDirPath() + styleSheetRelativePath(sheetName));
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return QString();
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    if (ok)
        *ok = true;
    return text;
}

namespace {

// readStyleSheet with the log line every loader writes for a sheet it cannot read.
QString readStyleSheetOrLog(const QString& sheetName, bool* ok)
{
    const QString text = readStyleSheet(sheetName, ok);
    // ok is dereferenced here, so it must not be null; both loaders below pass a local.
    if (!*ok)
        qDebug() << "read qss " << styleSheetRelativePath(sheetName) << " err:" << appDirPath();
    return text;
}

} // namespace

bool loadStyleSheet(QWidget* widget, const QString& sheetName)
{
    bool ok = false;
    const QString text = readStyleSheetOrLog(sheetName, &ok);
    if (!ok)
        return false;
    if (widget)
        widget->setStyleSheet(text);
    return true;
}

bool loadStyleSheets(QWidget* widget, const QStringList& sheetNames)
{
    QString text;
    bool all = true;
    for (const QString& name : sheetNames) {
        bool ok = false;
        const QString sheet = readStyleSheetOrLog(name, &ok);
        if (!ok) {
            all = false;
            continue;
        }
        text += sheet;
        // A newline after each sheet keeps the last rule of one sheet from running into the next;
        // "a{}" then "b{}" join as "a{}\nb{}\n".
        if (!text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
    }
    // If every sheet failed, the widget keeps its old sheet and false is returned; an empty list
    // returns true and sets nothing.
    if (widget && !text.isEmpty())
        widget->setStyleSheet(text);
    return all;
}
