/*
 * Lays out the window's own header widgets in one row: the logo, then a fixed 150 px gap and a
 * stretch that push the user button and the three window buttons to the right edge, spaced 30, 18
 * and 18 px, with 8 px after the last.
 */
#include "Views/MainWindowHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

MainWindowHeader::MainWindowHeader(QLabel* logo, QPushButton* userInfoBtn, QPushButton* minBtn, QPushButton* maxBtn,
                                   QPushButton* closeBtn)
{
    setObjectName(QStringLiteral("headerBGColorFrame"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(logo);
    layout->addSpacing(150);
    layout->addStretch();
    layout->addWidget(userInfoBtn);
    layout->addSpacing(30);
    layout->addWidget(minBtn);
    layout->addSpacing(18);
    layout->addWidget(maxBtn);
    layout->addSpacing(18);
    layout->addWidget(closeBtn);
    layout->addSpacing(8);
}
