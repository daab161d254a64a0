/*
 * Builds the frameless replace-files prompt: a header row, a centred tip and two buttons, each
 * given an object name for the cancelConfirmTip sheet. The close button and cancel emit
 * confirm(false), while confirm emits confirm(true). Each of these then closes the dialog, so one
 * click gives exactly one answer.
 */
#include "Views/CustomComponents/CancelConfirmView.h"

#include "Views/CustomComponents/DialogRows.h"
#include "Views/CustomComponents/StyleSheetLoader.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CancelConfirmView::CancelConfirmView(QWidget* parent)
    : DragableDialog(parent)
{
    // No system title bar; the header frame with its own close button stands in for one.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);

    m_headerFrame = new QFrame(this);
    m_logo = new QPushButton(m_headerFrame);
    m_title = new QLabel(m_headerFrame);
    m_closeBtn = new QPushButton(m_headerFrame);
    m_tipLogo = new QPushButton(this);
    m_tipText = new QLabel(this);
    m_cancelBtn = new QPushButton(this);
    m_confirmBtn = new QPushButton(this);

    m_title->setText(QStringLiteral("系统提示"));
    m_tipText->setText(QStringLiteral("该目录已存在重名文件，是否替换已重名的文件"));
    m_cancelBtn->setText(QStringLiteral("取消替换"));
    m_confirmBtn->setText(QStringLiteral("确认替换"));

    loadStyleSheet(this, QStringLiteral("cancelConfirmTip"));
    // Object names give the loaded sheet a handle on each widget.
    m_headerFrame->setObjectName(QStringLiteral("headerBGColorFrame"));
    m_logo->setObjectName(QStringLiteral("logo"));
    m_title->setObjectName(QStringLiteral("title"));
    m_tipLogo->setObjectName(QStringLiteral("tipLogo"));
    m_tipText->setObjectName(QStringLiteral("tipText"));
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_cancelBtn->setObjectName(QStringLiteral("btnCancel"));
    m_confirmBtn->setObjectName(QStringLiteral("btnConfirm"));

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(m_headerFrame, 0, Qt::AlignTop | Qt::AlignVCenter);
    // The frame gets its own row: 16 px, logo, title, a stretch, the close button, then 8 px.
    DialogRows::header(m_headerFrame, m_logo, m_title, m_closeBtn);
    mainLayout->addSpacing(40);
    auto* tipRow = new QHBoxLayout();
    tipRow->addStretch();
    tipRow->addWidget(m_tipLogo);
    tipRow->addSpacing(2);
    tipRow->addWidget(m_tipText);
    tipRow->addStretch();
    mainLayout->addLayout(tipRow);
    mainLayout->addSpacing(40);
    // 8 px between the buttons and 8 px after the confirm button, with the stretch pushing both
    // right.
    QHBoxLayout* buttonRow = DialogRows::buttons(m_cancelBtn, 8, m_confirmBtn, 8);
    mainLayout->addLayout(buttonRow);
    mainLayout->addStretch();

    // Shared by the header's close button and cancel, so closing by either answers no.
    auto answerNo = [this]() {
        emit confirm(false);
        close();
    };
    connect(m_closeBtn, &QPushButton::clicked, this, answerNo);
    connect(m_cancelBtn, &QPushButton::clicked, this, answerNo);
    connect(m_confirmBtn, &QPushButton::clicked, this, [this]() {
        emit confirm(true);
        close();
    });

    // Equal minimum and maximum fix the height at 210 while the width stays free.
    setMinimumHeight(210);
    setMaximumHeight(210);
}
