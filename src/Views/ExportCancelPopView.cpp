/*
 * Builds a frameless dialog that shows how many items were exported and how many remain, and
 * reports the answer only through signals. OK emits okSign and marks the answer as given. The
 * close and cancel buttons emit cancelSign. Any close without OK first emits cancelSign once more,
 * and Esc is swallowed.
 */
#include "Views/ExportCancelPopView.h"

#include "Views/CustomComponents/DialogRows.h"
#include "Views/CustomComponents/StyleSheetLoader.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ExportCancelPopView::ExportCancelPopView(int exported, int remaining, QWidget* parent)
    : DragableDialog(parent)
    , m_exported(exported)
    , m_remaining(remaining)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);

    m_headerFrame = new QFrame(this);
    m_logo = new QPushButton(m_headerFrame);
    m_title = new QLabel(m_headerFrame);
    m_tips = new QLabel(this);
    m_closeBtn = new QPushButton(m_headerFrame);
    m_btnCancel = new QPushButton(this);
    m_btnOk = new QPushButton(this);

    m_title->setText(QStringLiteral("取消导出"));
    m_tips->setTextFormat(Qt::RichText);
    m_tips->setAlignment(Qt::AlignHCenter);
    // With exported 3 and remaining 7, %1 becomes 3 and %2 becomes 7; only the remaining count is
    // drawn in red.
    m_tips->setText(QStringLiteral("<font color = #333333>已导出%1个项目，剩余</font><font color = red>%2</font>"
                                   "<font color = #333333>个项目未导出，确认取消吗？</font>")
                        .arg(m_exported)
                        .arg(m_remaining));
    m_btnCancel->setText(QStringLiteral("取消"));
    m_btnOk->setText(QStringLiteral("确认"));

    loadStyleSheet(this, QStringLiteral("ExportCancelPop"));
    m_headerFrame->setObjectName(QStringLiteral("headerBGColorFrame"));
    m_logo->setObjectName(QStringLiteral("logo"));
    m_title->setObjectName(QStringLiteral("title"));
    m_tips->setObjectName(QStringLiteral("tips"));
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnOk->setObjectName(QStringLiteral("btnOk"));

    DialogRows::header(m_headerFrame, m_logo, m_title, m_closeBtn);

    // Gap 0 puts no spacer between the two buttons; 12 is the margin to the right edge.
    QHBoxLayout* buttonRow = DialogRows::buttons(m_btnCancel, 0, m_btnOk, 12);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(m_headerFrame, 0, Qt::AlignTop | Qt::AlignVCenter);
    mainLayout->addStretch();
    mainLayout->addWidget(m_tips);
    mainLayout->addStretch();
    mainLayout->addLayout(buttonRow);
    mainLayout->addSpacing(8);

    connect(m_closeBtn, &QPushButton::clicked, this, &ExportCancelPopView::cancelSign);
    connect(m_btnCancel, &QPushButton::clicked, this, &ExportCancelPopView::cancelSign);
    connect(m_btnOk, &QPushButton::clicked, this, &ExportCancelPopView::onBtnOkClicked);
}

void ExportCancelPopView::onBtnOkClicked()
{
    // The flag is set before the signal, so a receiver that closes the dialog while handling
    // okSign does not also get cancelSign from closeEvent.
    m_okClicked = true;
    emit okSign();
}

void ExportCancelPopView::keyPressEvent(QKeyEvent* event)
{
    // Esc must not answer either way.
    if (event->key() == Qt::Key_Escape)
        return;
    DragableDialog::keyPressEvent(event);
}

void ExportCancelPopView::closeEvent(QCloseEvent* event)
{
    // A close after OK stays silent; any other close, for example from the window system, answers
    // cancel.
    if (!m_okClicked)
        emit cancelSign();
    DragableDialog::closeEvent(event);
}
