/*
 * Builds the rows the dialogs share. header installs its layout on the given frame, while buttons
 * returns an unparented layout that the caller must add.
 */
#include "Views/CustomComponents/DialogRows.h"

#include <QFrame>
#include <QHBoxLayout>

QHBoxLayout* DialogRows::header(QFrame* headerFrame, QWidget* logo, QWidget* title, QWidget* closeBtn)
{
    auto* layout = new QHBoxLayout(headerFrame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(16);
    layout->addWidget(logo);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addStretch();
    layout->addWidget(closeBtn);
    layout->addSpacing(8);
    return layout;
}

QHBoxLayout* DialogRows::buttons(QWidget* first, int gap, QWidget* second, int rightMargin)
{
    auto* layout = new QHBoxLayout();
    layout->addStretch();
    layout->addWidget(first);
    if (gap > 0)
        layout->addSpacing(gap);
    layout->addWidget(second);
    layout->addSpacing(rightMargin);
    return layout;
}
