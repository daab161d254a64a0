#ifndef EXPORTSIZETEXT_H
#define EXPORTSIZETEXT_H

#include <QString>

// Byte count as the export dialogs show it: one decimal of GiB followed by "G"
// above 1 GiB, else one decimal of MiB followed by "M" (exactly 1 GiB is
// "1024.0M", 0 is "0.0M").
QString exportSizeText(double bytes);

// What follows the count of what is exported: "个项目" for items (devices,
// dates, hours), "个文件" for recordings.
QString exportCountUnit(bool isItems);

#endif // EXPORTSIZETEXT_H
