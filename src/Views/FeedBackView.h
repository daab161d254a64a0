#ifndef FEEDBACKVIEW_H
#define FEEDBACKVIEW_H

#include "Views/CustomComponents/DragableDialog.h"

#include <QPointer>
#include <QUrl>

class QCloseEvent;
class QFrame;
class QLabel;
class QPushButton;
class QWebEngineProfile;
class QWebEngineView;

// Shows the help site's feedback page in an embedded browser of 360 x 500
// pixels. Dims its parent while open. The page keeps nothing on disk:
// cookies, cache and visited links live in memory until the program ends.
class FeedBackView : public DragableDialog
{
    Q_OBJECT

public:
    explicit FeedBackView(QWidget* parent);
    ~FeedBackView() override;

    // "https://" + [Cloud] helpHost + "/help/feedback-question.html".
    static QUrl feedbackUrl();

    QWebEngineView* webView() const { return m_webView; }
    // The profile of every feedback page: off the record, made on first use.
    static QWebEngineProfile* pageProfile();
    // At shut-down, before the application object: deletes the profile once
    // no feedback page is left (a page must go before its profile); with a
    // page left it stays, and a warning says so. The next pageProfile()
    // makes a new one.
    static void releasePageProfile();
    QWidget* overlay() const { return m_overlay; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QPushButton* m_btnClose = nullptr;
    QWebEngineView* m_webView = nullptr;
    QFrame* m_bottonFrame = nullptr;
    // The parent owns the overlay; it may be gone before this dialog.
    QPointer<QWidget> m_overlay;
};

#endif // FEEDBACKVIEW_H
