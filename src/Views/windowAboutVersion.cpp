/*
 * A frameless, translucent, draggable dialog with a header frame holding the close button and
 * logo, above the version text. The constructor creates an overlay on the parent, and the
 * destructor removes it again. The close button only closes the dialog.
 */
#include "Views/windowAboutVersion.h"

#include "Views/CustomComponents/ParentOverlay.h"
#include "Views/CustomComponents/StyleSheetLoader.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

windowAboutVersion::windowAboutVersion(QWidget* parent)
    : DragableDialog(parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    loadStyleSheet(this, QStringLiteral("aboutVersion"));
    // Only what the style sheet paints (the frame below) is seen.
    setAttribute(Qt::WA_TranslucentBackground);

    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_currentVersion = new QLabel(this);
    m_currentVersion->setObjectName(QStringLiteral("currentVersion"));
    m_closeBtn = new QPushButton(this);
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_bottonFrame = new QFrame(this);
    m_bottonFrame->setObjectName(QStringLiteral("bottonFrame"));
    // lower() puts the frame under its sibling widgets, so the labels and buttons are painted over
    // it.
    m_bottonFrame->lower();

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("headerBGColorFrame"));
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(8, 8, 8, 8);
    headerLayout->addWidget(m_closeBtn, 0, Qt::AlignRight);
    headerLayout->addWidget(m_logo, 0, Qt::AlignCenter);
    headerLayout->addSpacing(8);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(header, 0, Qt::AlignTop | Qt::AlignVCenter);
    mainLayout->addWidget(m_currentVersion, 0, Qt::AlignCenter);

    connect(m_closeBtn, &QPushButton::clicked, this, &windowAboutVersion::close);

    // This is paired with removeParentOverlay in the destructor, which gets the tracked pointer.
    m_overlay = createParentOverlay(parent);
}

windowAboutVersion::~windowAboutVersion()
{
    removeParentOverlay(m_overlay);
}

void windowAboutVersion::setCurrentVersion(QString version)
{
    // The text is built from fixed parts around the version: "1.2.3" yields the prefix, "V1.2.3",
    // a comma and the suffix.
    m_currentVersion->setText(QStringLiteral("当前版本为") + QStringLiteral("V") + version + QStringLiteral(", ")
                              + QStringLiteral("已是最新版本"));
}
