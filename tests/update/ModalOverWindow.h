#ifndef MODALOVERWINDOW_H
#define MODALOVERWINDOW_H

#include <QWidget>

// Shows window (1080 x 820) and a new Dialog over it, application modal and
// deleted on close, as the main window opens its dialogs.
template <typename Dialog>
Dialog* showModalOverWindow(QWidget& window)
{
    window.resize(1080, 820);
    window.show();
    auto* dialog = new Dialog(&window);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

#endif // MODALOVERWINDOW_H
