#ifndef PERSONCENTERVIEW_H
#define PERSONCENTERVIEW_H

#include "Views/CustomComponents/DragableDialog.h"
#include "framework/GitlView.h"

#include <QPointer>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// Greets the user and shows the logged-in account id, asked for with
// "command_person_center_get_user" while it is built. Dims its parent while open.
class PersonCenterView : public DragableDialog, public GitlView
{
    Q_OBJECT

public:
    explicit PersonCenterView(QWidget* parent);
    ~PersonCenterView() override;

    QWidget* overlay() const { return m_overlay; }

private:
    void onPersonCenterUser(GitlUpdateUIEvt& evt);

    QPushButton* m_btnClose = nullptr;
    QLabel* m_labPersonPic = nullptr;
    QLabel* m_labNickName = nullptr;
    QLineEdit* m_edtUserIdInfo = nullptr;
    QFrame* m_bottonFrame = nullptr;
    // The parent owns the overlay; it may be gone before this dialog.
    QPointer<QWidget> m_overlay;
};

#endif // PERSONCENTERVIEW_H
