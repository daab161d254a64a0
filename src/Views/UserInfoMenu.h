#ifndef USERINFOMENU_H
#define USERINFOMENU_H

#include <QMenu>

class QAction;

// The user button's menu: person centre, feedback, about and log-out, in
// that order, on a white frameless sheet of fixed size. The texts are the
// window's to set.
class UserInfoMenu : public QMenu
{
public:
    explicit UserInfoMenu(QWidget* parent);

    QAction* personCenterAct() const { return m_personCenterAct; }
    QAction* feedBackAct() const { return m_feedBackAct; }
    QAction* versionAct() const { return m_versionAct; }
    QAction* loginOutAct() const { return m_loginOutAct; }

private:
    QAction* addEntry();

    QAction* m_personCenterAct = nullptr;
    QAction* m_feedBackAct = nullptr;
    QAction* m_versionAct = nullptr;
    QAction* m_loginOutAct = nullptr;
};

#endif // USERINFOMENU_H
