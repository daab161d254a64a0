#ifndef EXPORTCANCELPOPVIEW_H
#define EXPORTCANCELPOPVIEW_H

#include "Views/CustomComponents/DragableDialog.h"

class QCloseEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;

// Asks whether a running export shall really be cancelled. No button closes
// it; the receiver of the answers does. Any close before OK answers
// cancelSign(), so a receiver that closes it on cancelSign() hears it twice.
class ExportCancelPopView : public DragableDialog
{
    Q_OBJECT

public:
    ExportCancelPopView(int exported, int remaining, QWidget* parent);

signals:
    void cancelSign();
    void okSign();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onBtnOkClicked();

private:
    int m_exported = 0;
    int m_remaining = 0;
    bool m_okClicked = false;

    QPushButton* m_logo = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_tips = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnOk = nullptr;
    QFrame* m_headerFrame = nullptr;
};

#endif // EXPORTCANCELPOPVIEW_H
