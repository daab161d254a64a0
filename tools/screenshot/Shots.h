#ifndef SHOTS_H
#define SHOTS_H

#include <QString>

class QPixmap;
class QWidget;

// Every Shots*.cpp file registers its scenes with a static ShotScene; the
// screenshot program runs them in the order of their names, so each area
// keeps its scenes in a file of its own.
struct ShotScene
{
    using Fn = void (*)();
    ShotScene(const char* name, Fn fn);
};

// The folder the pictures go to, and the program folder they are rendered from.
QString shotOutDir();
QString shotBinDir();

// Writes <out>/<name>.png and prints its path.
void saveShot(const QPixmap& pixmap, const QString& name);
// Shows the widget, lets it lay out and paint, then saves its grab.
void saveShot(QWidget* widget, const QString& name);

// A stand-in for the main window, so dialogs are seen in context, and the
// dialog's grab drawn centred over the backdrop's (the stand-in or a real window).
QWidget* makeShotBackdrop();
QPixmap shotOverBackdrop(QWidget* backdrop, QWidget* dialog);

#endif // SHOTS_H
