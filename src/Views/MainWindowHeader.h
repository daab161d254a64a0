#ifndef MAINWINDOWHEADER_H
#define MAINWINDOWHEADER_H

#include <QFrame>

class QLabel;
class QPushButton;

// The main window's header strip ("headerBGColorFrame"): the logo on the
// left, the user button and the minimise, maximise and close buttons on the
// right. The widgets are the window's; the strip only lays them out. No
// meta-object of its own, so the style sheet sees a QFrame.
class MainWindowHeader : public QFrame
{
public:
    MainWindowHeader(QLabel* logo, QPushButton* userInfoBtn, QPushButton* minBtn, QPushButton* maxBtn,
                     QPushButton* closeBtn);
};

#endif // MAINWINDOWHEADER_H
