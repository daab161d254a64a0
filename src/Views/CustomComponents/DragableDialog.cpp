/*
 * A left press records where in the dialog it landed; later moves place the dialog so that point
 * stays under the cursor, until any button is released.
 */
#include "Views/CustomComponents/DragableDialog.h"

#include <QMouseEvent>

DragableDialog::DragableDialog(QWidget* parent)
    : QDialog(parent)
{
}

void DragableDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed = true;
    pressPos = event->pos();
}

void DragableDialog::mouseReleaseEvent(QMouseEvent*)
{
    pressed = false;
}

void DragableDialog::mouseMoveEvent(QMouseEvent* event)
{
    // Example: pressed at 20,10 in the dialog with the cursor now at global 500,300, the dialog
    // moves to 480,290.
    if (pressed)
        move(event->globalPos() - pressPos);
}
