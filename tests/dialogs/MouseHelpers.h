#ifndef MOUSEHELPERS_H
#define MOUSEHELPERS_H

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// Synthetic mouse events addressed by screen position, as the window system
// delivers them: the local position follows the window when it moves.
inline void sendMouse(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void press(QWidget* w, const QPoint& global, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonPress, global, button, button);
}

inline void moveTo(QWidget* w, const QPoint& global, Qt::MouseButtons buttons = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseMove, global, Qt::NoButton, buttons);
}

inline void release(QWidget* w, const QPoint& global, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonRelease, global, button, Qt::NoButton);
}

#endif // MOUSEHELPERS_H
