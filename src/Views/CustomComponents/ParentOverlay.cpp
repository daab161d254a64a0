/*
 * Dims a parent by covering it with a translucent child widget, which the parent owns and so
 * deletes with itself if the overlay is never removed.
 */
#include "Views/CustomComponents/ParentOverlay.h"

#include <QWidget>

QWidget* createParentOverlay(QWidget* parent)
{
    if (!parent)
        return nullptr;
    auto* overlay = new QWidget(parent);
    overlay->setGeometry(0, 0, parent->width(), parent->height());
    overlay->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 0.3);"));
    overlay->show();
    return overlay;
}

void removeParentOverlay(QWidget* overlay)
{
    if (!overlay)
        return;
    overlay->close();
    overlay->deleteLater();
}
