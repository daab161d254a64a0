#ifndef WINDOWPOPUPTIP_H
#define WINDOWPOPUPTIP_H

#include <QDialog>
#include <QString>

class QLabel;

// A short text (with an optional icon) drawn as a child inside its parent,
// styled by its type ("1" hints, "2" disk notices); it closes itself three
// seconds after it is created, shown or not.
class WindowPopupTip : public QDialog
{
    Q_OBJECT

public:
    WindowPopupTip(QWidget* parent, QString text, int showIcon, QString type);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timerId = 0;
    QString m_text;
    int m_showIcon = 0;
    QString m_type;
    QLabel* m_pic = nullptr;
    QLabel* m_picTip = nullptr;
};

#endif // WINDOWPOPUPTIP_H
