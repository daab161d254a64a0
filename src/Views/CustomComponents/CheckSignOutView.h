#ifndef CHECKSIGNOUTVIEW_H
#define CHECKSIGNOUTVIEW_H

#include "Views/CustomComponents/DragableDialog.h"

#include <QPointer>

class QFrame;
class QLabel;
class QPushButton;

// Asks whether to log out (mode 0) or to exit (any other mode). While open it
// dims its parent; sigSignOut() is the only answer it gives.
class CheckSignOutView : public DragableDialog
{
    Q_OBJECT

public:
    CheckSignOutView(QWidget* parent, int mode);
    ~CheckSignOutView() override;

    QWidget* overlay() const { return m_overlay; }

signals:
    void sigSignOut();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshAllText();

    int m_mode = 0;
    QLabel* m_titleLabel = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QLabel* m_questionLabel = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QPushButton* m_okBtn = nullptr;
    QFrame* m_bottomFrame = nullptr;
    // The parent owns the overlay; it may be gone before this dialog.
    QPointer<QWidget> m_overlay;
};

#endif // CHECKSIGNOUTVIEW_H
