#include "Views/FeedBackView.h"

#include "Models/CloudConfig.h"
#include "Views/CloudTrustWebPage.h"
#include "Views/CustomComponents/ParentOverlay.h"
#include "Views/CustomComponents/StyleSheetLoader.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

FeedBackView::FeedBackView(QWidget* parent)
    : DragableDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // Only what the style sheet and the page paint is seen.
    setAttribute(Qt::WA_TranslucentBackground);
    loadStyleSheet(this, QStringLiteral("FeedBackView"));

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_webView = new QWebEngineView(this);
    m_webView->setPage(new CloudTrustWebPage(pageProfile(), m_webView));
    m_webView->setUrl(feedbackUrl());
    m_webView->reload();
    m_webView->setFixedSize(360, 500);
    m_bottonFrame = new QFrame(this);
    m_bottonFrame->setObjectName(QStringLiteral("bottonFrame"));
    m_bottonFrame->lower();

    m_title->setText(QStringLiteral("青禾管家"));
    auto* mainLayout = new QVBoxLayout(this);
    auto* headerRow = new QHBoxLayout();
    headerRow->addWidget(m_title);
    headerRow->addStretch();
    headerRow->addWidget(m_btnClose, 0, Qt::AlignCenter);
    mainLayout->addLayout(headerRow);
    mainLayout->addWidget(m_webView);

    connect(m_btnClose, &QPushButton::clicked, this, &FeedBackView::close);

    m_overlay = createParentOverlay(parent);
}

FeedBackView::~FeedBackView()
{
    removeParentOverlay(m_overlay);
}

QWebEngineProfile* FeedBackView::pageProfile()
{
    // Off the record (no storage name): cookies, cache and visited links stay
    // in memory, nothing goes below the user's home. One for the whole run:
    // the engine runs in a single process, which allows a single profile.
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    }
    return profile;
}

QUrl FeedBackView::feedbackUrl()
{
    return QUrl(QStringLiteral("https://") + CloudConfig::helpHost() + QStringLiteral("/help/feedback-question.html"),
                QUrl::TolerantMode);
}

void FeedBackView::closeEvent(QCloseEvent* event)
{
    // The page goes first, then the dialog closes like any widget.
    m_webView->close();
    QWidget::closeEvent(event);
}
