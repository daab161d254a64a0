/*
 * A frameless, draggable dialog that announces a newer version. It shows a header with the title,
 * the new version and a close button, then the installed version, the release notes and
 * Cancel/Update buttons. setVersionInfo fills the version label and rebuilds the notes through
 * releaseNotesHtml. Close and Cancel only close the dialog. Update dispatches an update command,
 * emits ShowDownloadPage and then closes, in that order. The notes label reads rich text, so
 * escaping the notes before they are wrapped in HTML keeps server text from being taken as markup.
 */
#include "Views/windowNewVersionFound.h"

#include "Models/WebApiModel.h"
#include "Views/CustomComponents/StyleSheetLoader.h"
#include "framework/GitlIvkCmdEvt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

windowNewVersionFound::windowNewVersionFound()
    : DragableDialog(nullptr)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    loadStyleSheet(this, QStringLiteral("newVersionFound"));
    installEventFilter(this);

    m_backGroundColorAssist1 = new QLabel(this);
    m_backGroundColorAssist1->setObjectName(QStringLiteral("backGroundColorAssist1"));
    m_titleAssistLabel = new QLabel(this);
    m_titleAssistLabel->setObjectName(QStringLiteral("titleAssistLabel"));
    m_newVersionLabel = new QLabel(this);
    m_newVersionLabel->setObjectName(QStringLiteral("newVersionLabel"));
    // The version comes from the server: never read as markup.
    m_newVersionLabel->setTextFormat(Qt::PlainText);
    m_oldVersionLabel = new QLabel(this);
    m_oldVersionLabel->setObjectName(QStringLiteral("oldVersionLabel"));
    m_newVersionContextLabel = new QLabel(this);
    m_newVersionContextLabel->setObjectName(QStringLiteral("newVersionContextLabel"));
    m_newVersionContextLabel->setTextFormat(Qt::RichText);
    m_newVersionContextLabel->setWordWrap(true);
    m_newVersionContextLabel->setMargin(15);
    m_closeBtn = new QPushButton(this);
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_downLoadButton = new QPushButton(this);
    m_downLoadButton->setObjectName(QStringLiteral("downLoadButton"));

    m_titleAssistLabel->setText(QStringLiteral("发现新版本"));
    // This text shows only until setVersionInfo sets the real version.
    m_newVersionLabel->setText(QStringLiteral("V0.0.00"));
    // The installed version comes from WebApiModel::CurrentVersion and is read as Latin-1 text.
    m_oldVersionLabel->setText(QStringLiteral("已装 ") + QStringLiteral("V")
                               + QLatin1String(WebApiModel::CurrentVersion));
    // Until the notes are known: the heading alone.
    m_newVersionContextLabel->setText(releaseNotesHtml(QString()));
    m_cancelButton->setText(QStringLiteral("取消"));
    m_downLoadButton->setText(QStringLiteral("更新"));

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addSpacing(20);
    auto* headerRow = new QHBoxLayout();
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(m_backGroundColorAssist1, 0, Qt::AlignLeft);
    headerRow->addSpacing(10);
    headerRow->addWidget(m_titleAssistLabel);
    headerRow->addSpacing(5);
    headerRow->addWidget(m_newVersionLabel);
    headerRow->addStretch();
    headerRow->addWidget(m_closeBtn);
    headerRow->addSpacing(20);
    mainLayout->addLayout(headerRow);
    mainLayout->addSpacing(8);
    auto* oldVersionRow = new QHBoxLayout();
    oldVersionRow->setContentsMargins(0, 0, 0, 0);
    oldVersionRow->addSpacing(30);
    oldVersionRow->addWidget(m_oldVersionLabel);
    oldVersionRow->addStretch();
    mainLayout->addLayout(oldVersionRow);
    mainLayout->addSpacing(23);
    auto* notesRow = new QHBoxLayout();
    notesRow->setContentsMargins(0, 0, 0, 0);
    notesRow->addSpacing(30);
    notesRow->addWidget(m_newVersionContextLabel);
    notesRow->addStretch();
    mainLayout->addLayout(notesRow);
    mainLayout->addSpacing(17);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addStretch();
    buttonRow->addWidget(m_cancelButton);
    buttonRow->addSpacing(30);
    buttonRow->addWidget(m_downLoadButton);
    buttonRow->addSpacing(30);
    mainLayout->addLayout(buttonRow);
    mainLayout->addStretch();

    connect(m_closeBtn, &QPushButton::clicked, this, &windowNewVersionFound::close);
    connect(m_cancelButton, &QPushButton::clicked, this, &windowNewVersionFound::close);
    // close() comes last, so the dialog is still open while the command runs and the
    // ShowDownloadPage handlers run; answerUpdateCheck uses that signal to open the download
    // dialog.
    connect(m_downLoadButton, &QPushButton::clicked, this, [this]() {
        GitlIvkCmdEvt("command_update_cms").dispatch();
        emit ShowDownloadPage();
        close();
    });
}

windowNewVersionFound::~windowNewVersionFound() = default;

QString windowNewVersionFound::releaseNotesHtml(const QString& releaseNotes)
{
    // The notes come from the server: their own markup is shown as text.
    QString notes = releaseNotes.toHtmlEscaped();
    // Newlines become <br> only after escaping, so the tags added here are the only markup:
    // "a<b\nc" becomes "a&lt;b<br>c".
    notes.replace(QLatin1String("\n"), QLatin1String("<br>"));
    // A near-empty first paragraph at 10% line height comes before the heading, and the notes
    // follow it at 150% line height. With empty notes only the heading is left, which the
    // constructor relies on.
    return QStringLiteral("<p style='line-height:10%'><br></p><p style='line-height:150%'>")
           + QStringLiteral("更新说明") + QStringLiteral(":<br>") + notes + QStringLiteral("</p>");
}

void windowNewVersionFound::setVersionInfo(QString versionText, QString releaseNotes)
{
    m_newVersionLabel->setText(versionText);
    // Each call replaces the whole notes text rather than adding to it.
    m_newVersionContextLabel->setText(releaseNotesHtml(releaseNotes));
}
