#ifndef WINDOWABOUTVERSION_H
#define WINDOWABOUTVERSION_H

#include "Views/CustomComponents/DragableDialog.h"

#include <QPointer>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

// Says which version runs and that it is the newest. Dims its parent while open.
class windowAboutVersion : public DragableDialog
{
    Q_OBJECT

public:
    explicit windowAboutVersion(QWidget* parent);
    ~windowAboutVersion() override;

    void setCurrentVersion(QString version);

    QWidget* overlay() const { return m_overlay; }

private:
    QLabel* m_logo = nullptr;
    QLabel* m_currentVersion = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QFrame* m_bottonFrame = nullptr;
    // The parent owns the overlay; it may be gone before this dialog.
    QPointer<QWidget> m_overlay;
};

#endif // WINDOWABOUTVERSION_H
