/*
 * Builds the account dialog: a close button, a picture, a greeting and a read-only account line in
 * one centred column, styled by the "personCenter" sheet. While it is being built it subscribes to
 * "view_person_center_user" and then dispatches the get-user command, whose reply fills the texts.
 * It puts an overlay over the parent, which is removed again when the dialog is destroyed.
 */
#include "Views/PersonCenterView.h"

#include "Views/CustomComponents/ParentOverlay.h"
#include "Views/CustomComponents/StyleSheetLoader.h"
#include "framework/GitlIvkCmdEvt.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PersonCenterView::PersonCenterView(QWidget* parent)
    : DragableDialog(parent)
    , GitlView()
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // Only what the style sheet paints (the frame below) is seen.
    setAttribute(Qt::WA_TranslucentBackground);

    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_labPersonPic = new QLabel(this);
    m_labPersonPic->setObjectName(QStringLiteral("labPersonPic"));
    m_labNickName = new QLabel(this);
    m_labNickName->setObjectName(QStringLiteral("labNickName"));
    m_edtUserIdInfo = new QLineEdit(this);
    m_edtUserIdInfo->setObjectName(QStringLiteral("edtUserIdInfo"));
    m_edtUserIdInfo->setReadOnly(true);
    m_edtUserIdInfo->setAlignment(Qt::AlignHCenter);
    m_bottonFrame = new QFrame(this);
    m_bottonFrame->setObjectName(QStringLiteral("bottonFrame"));
    // This frame is not in the layout below; lowering it stacks it under the other children so
    // that it is drawn behind them.
    m_bottonFrame->lower();
    loadStyleSheet(this, QStringLiteral("personCenter"));

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(8, 8, 8, 8);
    mainLayout->addWidget(m_btnClose, 0, Qt::AlignRight);
    mainLayout->addSpacing(36);
    mainLayout->addWidget(m_labPersonPic, 0, Qt::AlignCenter);
    mainLayout->addSpacing(30);
    mainLayout->addWidget(m_labNickName, 0, Qt::AlignCenter);
    mainLayout->addSpacing(12);
    mainLayout->addWidget(m_edtUserIdInfo, 0, Qt::AlignCenter);
    mainLayout->addStretch();

    connect(m_btnClose, &QPushButton::clicked, this, &PersonCenterView::close);

    // The listener must exist before the dispatch below, because the reply arrives during that
    // call and would otherwise go unheard.
    listen(QStringLiteral("view_person_center_user"), [this](GitlUpdateUIEvt& evt) { onPersonCenterUser(evt); });
    // Commands run in this thread: the texts are set when this returns.
    GitlIvkCmdEvt("command_person_center_get_user").dispatch();

    m_overlay = createParentOverlay(parent);
}

PersonCenterView::~PersonCenterView()
{
    // m_overlay is a QPointer, so it is already null here if the parent deleted the overlay first.
    removeParentOverlay(m_overlay);
}

void PersonCenterView::onPersonCenterUser(GitlUpdateUIEvt& evt)
{
    // A reply without this parameter gives an invalid QVariant, whose toString() is empty, so the
    // line then shows only the prefix.
    const QString accessId = evt.getParameter(QStringLiteral("param_access_id")).toString();
    m_edtUserIdInfo->setText(QStringLiteral("用户账号：") + accessId);
    // The nickname is a fixed text; nothing in evt feeds it.
    m_labNickName->setText(QStringLiteral("Hi，青禾"));
}
