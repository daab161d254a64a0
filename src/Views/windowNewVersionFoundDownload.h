#ifndef WINDOWNEWVERSIONFOUNDDOWNLOAD_H
#define WINDOWNEWVERSIONFOUNDDOWNLOAD_H

#include "Views/CustomComponents/DragableDialog.h"
#include "framework/GitlView.h"

#include <QString>

class QCloseEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;

// Shows the installer download ("view_download_percent") and, once it is
// complete, the install button. Every way of closing sends exactly one
// "command_cancel_install_cms"; Esc does not close it.
class windowNewVersionFoundDownload : public DragableDialog, public GitlView
{
    Q_OBJECT

public:
    explicit windowNewVersionFoundDownload(QString version);
    ~windowNewVersionFoundDownload() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onDownloadPercent(GitlUpdateUIEvt& evt);

    QString m_version;
    bool m_commandSent = false;
    QLabel* m_logo = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QLabel* m_downloadProgressLabel = nullptr;
    QLabel* m_titleAssistLabel = nullptr;
    QLabel* m_downloadAssistLabel = nullptr;
    QProgressBar* m_downloadProgressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_installButton = nullptr;
};

#endif // WINDOWNEWVERSIONFOUNDDOWNLOAD_H
