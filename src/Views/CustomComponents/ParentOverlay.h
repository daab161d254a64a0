#ifndef PARENTOVERLAY_H
#define PARENTOVERLAY_H

class QWidget;

// The dialogs that dim their parent while open share this overlay: a plain
// child of the parent over its client area as large as it is now (it does not
// follow later resizes), 30 % black. Null without a parent.
QWidget* createParentOverlay(QWidget* parent);

// Closes the overlay and leaves its deletion to the event loop; a null one
// (no parent, or already gone with it) is left alone.
void removeParentOverlay(QWidget* overlay);

#endif // PARENTOVERLAY_H
