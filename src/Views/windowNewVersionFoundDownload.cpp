/*
 * Shows the progress of an installer download and, once it is complete, offers the install. The
 * constructor builds the widgets and rows and registers onDownloadPercent for events named
 * "view_download_percent". Those events drive the labels, the bar and the install button. The
 * cancel and close buttons dispatch "command_cancel_install_cms", set m_commandSent and then
 * close. closeEvent dispatches the same command only when that flag is still false, so every close
 * sends it once.
 */
#include "Views/windowNewVersionFoundDownload.h"

#include "Views/CustomComponents/StyleSheetLoader.h"
#include "framework/GitlIvkCmdEvt.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

windowNewVersionFoundDownload::windowNewVersionFoundDownload(QString version)
    : DragableDialog(nullptr)
    , GitlView()
    , m_version(version)
    , m_commandSent(false)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    loadStyleSheet(this, QStringLiteral("newVersionFoundDownload"));
    installEventFilter(this);

    m_titleAssistLabel = new QLabel(this);
    m_titleAssistLabel->setObjectName(QStringLiteral("titleAssistLabel"));
    // The version comes from the server: never read as markup.
    m_titleAssistLabel->setTextFormat(Qt::PlainText);
    m_downloadAssistLabel = new QLabel(this);
    m_downloadAssistLabel->setObjectName(QStringLiteral("downloadAssistLabel"));
    m_downloadProgressBar = new QProgressBar(this);
    m_downloadProgressBar->setObjectName(QStringLiteral("downloadProgressBar"));
    // The bar only moves between 0 and 100. Its own text is hidden because m_downloadProgressLabel
    // shows the percentage beside it.
    m_downloadProgressBar->setRange(0, 100);
    m_downloadProgressBar->setValue(0);
    m_downloadProgressBar->setTextVisible(false);
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_installButton = new QPushButton(this);
    m_installButton->setObjectName(QStringLiteral("installButton"));
    m_downloadProgressLabel = new QLabel(this);
    m_downloadProgressLabel->setObjectName(QStringLiteral("downloadProgressLabel"));
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_closeBtn = new QPushButton(this);
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    // The install button stays hidden until an event with code 200 shows it. A failure event hides
    // it again.
    m_installButton->hide();

    // With version "2.1.0" the title reads "V2.1.0正在下载".
    m_titleAssistLabel->setText(QStringLiteral("V") + m_version + QStringLiteral("正在下载"));
    m_downloadAssistLabel->setText(QStringLiteral("下载中，请稍后..."));
    m_downloadProgressLabel->setText(QStringLiteral("0%"));
    m_cancelButton->setText(QStringLiteral("取消下载"));
    m_installButton->setText(QStringLiteral("安装"));

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("headerBGColorFrame"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 12, 12, 12);
    headerLayout->addWidget(m_logo);
    headerLayout->addStretch();
    headerLayout->addWidget(m_closeBtn);
    mainLayout->addWidget(header, 0, Qt::AlignTop | Qt::AlignVCenter);
    mainLayout->addSpacing(16);

    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(12, 12, 12, 12);
    titleRow->addWidget(m_titleAssistLabel, 0, Qt::AlignLeft);
    mainLayout->addLayout(titleRow);
    mainLayout->addSpacing(12);

    auto* stateRow = new QHBoxLayout();
    stateRow->setContentsMargins(0, 0, 0, 0);
    stateRow->addSpacing(12);
    stateRow->addWidget(m_downloadAssistLabel);
    stateRow->addStretch();
    stateRow->addWidget(m_downloadProgressLabel);
    stateRow->addSpacing(12);
    mainLayout->addLayout(stateRow);
    mainLayout->addSpacing(2);

    auto* barRow = new QHBoxLayout();
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->addWidget(m_downloadProgressBar, 0, Qt::AlignCenter);
    mainLayout->addLayout(barRow);
    mainLayout->addSpacing(2);

    auto* buttonRow = new QHBoxLayout();
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addStretch();
    buttonRow->addWidget(m_cancelButton);
    buttonRow->addSpacing(6);
    buttonRow->addWidget(m_installButton);
    buttonRow->addSpacing(12);
    mainLayout->addLayout(buttonRow);
    mainLayout->addSpacing(12);

    connect(m_installButton, &QPushButton::clicked, this, []() {
        qDebug("install Button clicked!!!!!!!!\n");
        // Ends the program once the installer has started; otherwise the
        // dialog hears -4.
        GitlIvkCmdEvt("command_install_cms").dispatch();
    });
    // Sent here, so that the close that follows sends no second one.
    auto cancelAndClose = [this]() {
        GitlIvkCmdEvt("command_cancel_install_cms").dispatch();
        m_commandSent = true;
        close();
    };
    // The cancel button wraps cancelAndClose only to add its debug line. The close button below
    // connects to cancelAndClose directly.
    connect(m_cancelButton, &QPushButton::clicked, this, [cancelAndClose]() {
        qDebug("cancel Button clicked!!!!!!!!\n");
        cancelAndClose();
    });
    connect(m_closeBtn, &QPushButton::clicked, this, cancelAndClose);

    // Each update event with this name is handed to onDownloadPercent on this dialog.
    listen(QStringLiteral("view_download_percent"), [this](GitlUpdateUIEvt& evt) { onDownloadPercent(evt); });
}

windowNewVersionFoundDownload::~windowNewVersionFoundDownload() = default;

void windowNewVersionFoundDownload::keyPressEvent(QKeyEvent* event)
{
    // The download dialog is left only through its buttons.
    if (event->key() == Qt::Key_Escape)
        return;
    // Every other key, Enter included, keeps the default dialog handling.
    QDialog::keyPressEvent(event);
}

void windowNewVersionFoundDownload::closeEvent(QCloseEvent* event)
{
    // m_commandSent is still false when the window closes by any way other than the two buttons.
    // That includes the window manager, so the cancel command is sent here instead.
    if (!m_commandSent)
        GitlIvkCmdEvt("command_cancel_install_cms").dispatch();
    QDialog::closeEvent(event);
}

void windowNewVersionFoundDownload::onDownloadPercent(GitlUpdateUIEvt& evt)
{
    // Both values go through toInt, so a missing parameter reads as 0. A missing error code
    // therefore counts as plain progress.
    const int code = evt.getParameter(QStringLiteral("param_errCode")).toInt();
    const int percent = evt.getParameter(QStringLiteral("view_download_percent")).toInt();
    // Any negative code is a failure. The bar and the percentage keep their last values, and only
    // the status text changes.
    if (code < 0) {
        m_downloadAssistLabel->setText(QStringLiteral("下载失败，请重试"));
        // Also after an install that could not start: nothing left to install.
        m_installButton->hide();
        return;
    }
    // Code 200 means the download is complete. The bar and label are set to 100 whatever percent
    // says, and the cancel button is relabelled because nothing is downloading any more.
    if (code == 200) {
        m_downloadProgressBar->setValue(100);
        m_downloadAssistLabel->setText(QStringLiteral("下载完成"));
        m_cancelButton->setText(QStringLiteral("取消"));
        m_installButton->show();
        m_downloadProgressLabel->setText(QStringLiteral("100%"));
        return;
    }
    // Any other non-negative code is progress. For example, code 0 with percent 37 shows "37%" and
    // moves the bar to 37. A percent outside 0 to 100 still reaches the label, but QProgressBar
    // leaves its value unchanged.
    m_downloadProgressLabel->setText(QString::number(percent) + QStringLiteral("%"));
    m_downloadProgressBar->setValue(percent);
}
