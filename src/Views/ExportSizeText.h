#ifndef EXPORTSIZETEXT_H
#define EXPORTSIZETEXT_H

#include <QString>

// Byte count as the export dialogs show it: one decimal of GiB followed by "G"
// above 1 GiB, else one decimal of MiB followed by "M" (exactly 1 GiB is
// "1024.0M", 0 is "0.0M").
QString exportSizeText(double bytes);

#endif // EXPORTSIZETEXT_H
