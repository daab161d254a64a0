#ifndef TFCARDCONTENTITEM_H
#define TFCARDCONTENTITEM_H

#include <QDialog>
#include <QString>

class QCheckBox;
class QPushButton;

// One row of the record list: tick, folder or file picture and the name.
// A click toggles the tick; a double-click opens a folder row or reports
// that a recording cannot be played.
class TfCardContentItem : public QDialog
{
    Q_OBJECT

public:
    TfCardContentItem();

    void setContent(bool isFile, const QString& name);
    void _setCheck(bool isChecked);

    bool isChecked() const;
    bool isFile() const { return m_isFile; }
    QString name() const;
    QCheckBox* checkBox() const { return m_checkBox; }
    QPushButton* textButton() const { return m_textBtn; }
    // The window system's time of the last press or double-click on the row.
    ulong lastPressTime() const { return m_pressTime; }

signals:
    void selectEnterItem(QString name);
    void cannotPlaySignalTip();
    void ReleaseMouseText(QString name);
    void EnterMouseText(QString name);
    void mousePressSignal();
    void mouseMoveSignal();

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    bool m_isFile = false;
    QCheckBox* m_checkBox = nullptr;
    QPushButton* m_iconBtn = nullptr;
    QPushButton* m_textBtn = nullptr;
    bool m_pressed = false;
    ulong m_pressTime = 0;
};

#endif // TFCARDCONTENTITEM_H
