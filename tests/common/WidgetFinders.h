#ifndef WIDGETFINDERS_H
#define WIDGETFINDERS_H

// Finders for the widgets of a window under test: by object name, by being
// shown, or by what they show; and where a tick box takes a click.

#include <QCheckBox>
#include <QLabel>
#include <QLatin1String>
#include <QList>
#include <QPushButton>
#include <QRect>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace WidgetFinders {

template <typename T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

inline QLabel* label(QWidget* w, const char* name)
{
    return child<QLabel>(w, name);
}

inline QPushButton* button(QWidget* w, const char* name)
{
    return child<QPushButton>(w, name);
}

// The first label without an object name: a dialog's one line of its own text.
inline QLabel* unnamedLabel(QWidget* w)
{
    for (QLabel* l : w->findChildren<QLabel*>()) {
        if (l->objectName().isEmpty())
            return l;
    }
    return nullptr;
}

// Widgets a window shows over itself (questions, tips, dialogs).
template <typename T>
T* visibleChild(QWidget* window)
{
    for (T* w : window->findChildren<T*>())
        if (w->isVisible())
            return w;
    return nullptr;
}

template <typename T>
QList<T*> visibleChildren(QWidget* window)
{
    QList<T*> shown;
    for (T* w : window->findChildren<T*>())
        if (w->isVisible())
            shown << w;
    return shown;
}

// The texts of all labels in w, shown or not.
inline QStringList labelTexts(QWidget* w)
{
    QStringList texts;
    for (QLabel* l : w->findChildren<QLabel*>())
        texts << l->text();
    return texts;
}

// The part of a tick box that takes a click, in the box's coordinates: the
// style's, not the whole widget.
inline QRect checkBoxClickRect(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    return box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
}

} // namespace WidgetFinders

#endif // WIDGETFINDERS_H
