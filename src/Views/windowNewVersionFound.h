#ifndef WINDOWNEWVERSIONFOUND_H
#define WINDOWNEWVERSIONFOUND_H

#include "Views/CustomComponents/DragableDialog.h"

#include <QString>

class QLabel;
class QPushButton;

// Announces a newer version with its release notes. "更新" starts the
// download ("command_update_cms"), asks for the download dialog through
// ShowDownloadPage() and closes; "取消", the close button and Esc just close.
class windowNewVersionFound : public DragableDialog
{
    Q_OBJECT

public:
    windowNewVersionFound();
    ~windowNewVersionFound() override;

    // versionText as shown ("V" + version); releaseNotes as the server sent
    // them, one line per "\n".
    void setVersionInfo(QString versionText, QString releaseNotes);

    // The rich text of the notes label: the heading, then the notes with
    // their own markup escaped and each "\n" as a line break.
    static QString releaseNotesHtml(const QString& releaseNotes);

signals:
    void ShowDownloadPage();

private:
    QLabel* m_backGroundColorAssist1 = nullptr;
    QLabel* m_titleAssistLabel = nullptr;
    QLabel* m_newVersionLabel = nullptr;
    QLabel* m_oldVersionLabel = nullptr;
    QLabel* m_newVersionContextLabel = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_downLoadButton = nullptr;
};

#endif // WINDOWNEWVERSIONFOUND_H
