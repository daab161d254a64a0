#ifndef TFCARDDEFAULTSHOW_H
#define TFCARDDEFAULTSHOW_H

#include <QDialog>

class QLabel;

// The disk page when no disk qualifies: a picture above one of two texts,
// "no card" or "no data of this account".
class TfCardDefaultShow : public QDialog
{
    Q_OBJECT

public:
    TfCardDefaultShow();

    void setState(bool noCard);

    static QString noCardText();
    static QString noDataText();

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    QLabel* m_picLabel = nullptr;
    QLabel* m_textLabel = nullptr;
};

#endif // TFCARDDEFAULTSHOW_H
