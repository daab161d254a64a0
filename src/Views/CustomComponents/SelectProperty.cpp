/*
 * Sets a bool dynamic property, then unpolish and polish make the style re-evaluate the rules
 * keyed on it, and update repaints.
 */
#include "Views/CustomComponents/SelectProperty.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

void setSelectProperty(QWidget* widget, bool selected)
{
    if (!widget)
        return;
    widget->setProperty("select", selected);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
