#ifndef CANCELCONFIRMVIEW_H
#define CANCELCONFIRMVIEW_H

#include "Views/CustomComponents/DragableDialog.h"

class QFrame;
class QLabel;
class QPushButton;

// Asks whether files of the same name in the export folder may be replaced.
// Every button answers through confirm(bool); Esc answers nothing.
class CancelConfirmView : public DragableDialog
{
    Q_OBJECT

public:
    explicit CancelConfirmView(QWidget* parent);

signals:
    void confirm(bool isConfirm);

private:
    QFrame* m_headerFrame = nullptr;
    QPushButton* m_logo = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_tipLogo = nullptr;
    QLabel* m_tipText = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QPushButton* m_confirmBtn = nullptr;
};

#endif // CANCELCONFIRMVIEW_H
