#include "Views/FeedBackView.h"

#include "Models/CloudConfig.h"
#include "Views/CloudTrustWebPage.h"
#include "Views/CustomComponents/ParentOverlay.h"
#include "Views/CustomComponents/StyleSheetLoader.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// The profile of the feedback pages (a child of the application object until
// releasePageProfile) and the number of pages that use it.
QPointer<QWebEngineProfile> g_profile;
int g_livePages = 0;

} // namespace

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
    ++g_livePages;
    connect(m_webView, &QWebEngineView::loadFinished, this,
            [](bool ok) { qDebug("%s: page loaded, ok=%d\n", "FeedBackView", ok ? 1 : 0); });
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
    // The page goes with the web view, a child of this dialog.
    --g_livePages;
}

QWebEngineProfile* FeedBackView::pageProfile()
{
    // Off the record (no storage name): cookies, cache and visited links stay
    // in memory, nothing goes below the user's home. One for the whole run:
    // the engine runs in a single process, which allows a single profile.
    if (!g_profile) {
        g_profile = new QWebEngineProfile(QCoreApplication::instance());
        g_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        g_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    }
    return g_profile;
}

void FeedBackView::releasePageProfile()
{
    if (!g_profile)
        return;
    if (g_livePages > 0) {
        qWarning("%s: %d feedback page(s) left; their profile stays\n", "FeedBackView::releasePageProfile",
                 g_livePages);
        return;
    }
    delete g_profile.data();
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
