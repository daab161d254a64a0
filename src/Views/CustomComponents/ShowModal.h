#ifndef SHOWMODAL_H
#define SHOWMODAL_H

class QDialog;

// How a window opens its dialogs: modal, deleted once closed, shown without
// waiting; answers come back through the dialog's signals.
void showModal(QDialog* dialog);

#endif // SHOWMODAL_H
