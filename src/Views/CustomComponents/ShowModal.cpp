/*
 * show() returns at once, unlike exec(); the dialog pointer is used unchecked, so it must not be
 * null.
 */
#include "Views/CustomComponents/ShowModal.h"

#include <QDialog>

void showModal(QDialog* dialog)
{
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
