/*
 * Builds the log-out or exit prompt as a translucent, frameless, always-on-top dialog.
 * refreshAllText picks its texts from m_mode and applies them again on a language change. Only OK
 * emits sigSignOut before closing; close and cancel just close. The constructor lays an overlay
 * over the parent, and the destructor removes it through a guarded pointer.
 */
#include "Views/CustomComponents/CheckSignOutView.h"

#include "Views/CustomComponents/ParentOverlay.h"
#include "Views/CustomComponents/StyleSheetLoader.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CheckSignOutView::CheckSignOutView(QWidget* parent, int mode)
    : DragableDialog(parent)
    , m_mode(mode)
{
    setWindowFlags(Qt::FramelessWindowHint);
    // The first call replaces every flag, so the rest must be added on top of it afterwards.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    loadStyleSheet(this, QStringLiteral("CheckSignOutView"));

    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("exitTip"));
    m_closeBtn = new QPushButton(this);
    m_closeBtn->setObjectName(QStringLiteral("btnClose"));
    m_questionLabel = new QLabel(this);
    m_questionLabel->setAlignment(Qt::AlignCenter);
    m_cancelBtn = new QPushButton(this);
    m_cancelBtn->setObjectName(QStringLiteral("btnCancel"));
    m_okBtn = new QPushButton(this);
    m_okBtn->setObjectName(QStringLiteral("btnOK"));
    m_bottomFrame = new QFrame(this);
    m_bottomFrame->setObjectName(QStringLiteral("bottonFrame"));
    // Not placed in any layout; lowering keeps it under the other children.
    m_bottomFrame->lower();

    // Needs the labels and buttons created above.
    refreshAllText();

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(20, 15, 20, 20);
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(m_titleLabel);
    titleRow->addStretch();
    titleRow->addWidget(m_closeBtn);
    titleRow->addSpacing(-10);
    mainLayout->addLayout(titleRow);
    mainLayout->addWidget(m_questionLabel, 0, Qt::AlignLeft);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch();
    buttonRow->addWidget(m_cancelBtn);
    buttonRow->addSpacing(6);
    buttonRow->addWidget(m_okBtn);
    mainLayout->addLayout(buttonRow);

    connect(m_closeBtn, &QPushButton::clicked, this, &CheckSignOutView::close);
    connect(m_cancelBtn, &QPushButton::clicked, this, &CheckSignOutView::close);
    connect(m_okBtn, &QPushButton::clicked, this, [this]() {
        emit sigSignOut();
        close();
    });

    // Created last, once the dialog is fully built.
    m_overlay = createParentOverlay(parent);
}

CheckSignOutView::~CheckSignOutView()
{
    // The QPointer is null here if the parent already deleted the overlay.
    removeParentOverlay(m_overlay);
}

void CheckSignOutView::refreshAllText()
{
    qDebug() << "CheckSignOutView::refreshAllText";
    // Mode 0 is log-out and any other value is exit; the title and cancel text are the same for
    // both.
    if (m_mode == 0) {
        m_okBtn->setText(QStringLiteral("退出登录"));
        m_questionLabel->setText(QStringLiteral("确认退出登录吗？"));
    } else {
        m_okBtn->setText(QStringLiteral("退出"));
        m_questionLabel->setText(QStringLiteral("确认退出吗？"));
    }
    m_titleLabel->setText(QStringLiteral("退出提示"));
    m_cancelBtn->setText(QStringLiteral("取消"));
}

void CheckSignOutView::changeEvent(QEvent* event)
{
    // Reapplies the mode's texts and does not pass the event on.
    if (event->type() == QEvent::LanguageChange) {
        refreshAllText();
        return;
    }
    QWidget::changeEvent(event);
}
