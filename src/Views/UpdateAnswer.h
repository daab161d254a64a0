#ifndef UPDATEANSWER_H
#define UPDATEANSWER_H

class GitlUpdateUIEvt;
class QAction;
class QMenu;
class QPushButton;
class QWidget;

// What the main window shows for an answer to an update check. Without an
// update: the about dialog, but only when the user asked through the about
// entry. With one: the red dot on the about entry, "select" on the menu and
// the user button for the life of the window, and the new-version dialog,
// which leads to the download dialog (both windows of their own).
void answerUpdateCheck(QWidget* window, GitlUpdateUIEvt& evt, QAction* versionAct, QMenu* userInfoMenu,
                       QPushButton* userInfoBtn);

#endif // UPDATEANSWER_H
