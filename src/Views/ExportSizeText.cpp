/*
 * Text helpers for the export dialogs: sizes strictly above 1 GiB in G, others in M, plus the unit
 * after a count.
 */
#include "Views/ExportSizeText.h"

QString exportSizeText(double bytes)
{
    const double gib = bytes / (1024.0 * 1024.0 * 1024.0);
    if (gib > 1.0)
        return QString::number(gib, 'f', 1) + QLatin1Char('G');
    return QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + QLatin1Char('M');
}

QString exportCountUnit(bool isItems)
{
    return isItems ? QStringLiteral("个项目") : QStringLiteral("个文件");
}
