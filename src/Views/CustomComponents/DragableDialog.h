#ifndef DRAGABLEDIALOG_H
#define DRAGABLEDIALOG_H

#include <QDialog>
#include <QPoint>

class QMouseEvent;

// Base of the product's frameless dialogs: a left-button drag anywhere on the
// dialog (where no child keeps the press) moves the window.
class DragableDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DragableDialog(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    bool pressed = false;
    QPoint pressPos; // in the dialog's own coordinates
};

#endif // DRAGABLEDIALOG_H
