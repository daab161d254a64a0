#ifndef LOGINVIEW_H
#define LOGINVIEW_H

#include "Views/CustomComponents/DragableDialog.h"
#include "framework/GitlView.h"

#include <QPointer>
#include <QTranslator>

#include <memory>

class LoginAppQRScanCode;
class LumeviaMainWindowView;
class QLabel;
class QPushButton;
class QtSingleApplication;

// The first window: shows the log-in QR code, opens the main window once the
// phone app has confirmed it, and shows itself again after a log-out.
class LoginView : public DragableDialog, public GitlView
{
    Q_OBJECT

public:
    explicit LoginView(QtSingleApplication* app);
    ~LoginView() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The main window while it is open; null before a log-in and after a log-out.
    QWidget* mainWindow() const;
    int pageType() const { return m_pageType; }
    int language() const { return m_language; }

public slots:
    void reshow();
    void exitLogin();

private slots:
    void onMessageReceived(const QString& message);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void initConnect();
    void initLayout();
    void refreshTexts();
    int loadMultiLanguage(int type);
    void showQRPage();
    void showCollapsedPage();
    void updateLoginQRCodeCallback(GitlUpdateUIEvt& evt);
    void loginCallback(GitlUpdateUIEvt& evt);
    void getMainWindowConfCB(GitlUpdateUIEvt& evt);
    void showMainWindow(bool loginType);
    void sendCommand(const QString& name, const QVariantMap& params = QVariantMap());
    void stopQrConfirmation();

    QtSingleApplication* m_app = nullptr;
    // Cleared by reshow(); the guard also drops it if the window went by itself.
    QPointer<LumeviaMainWindowView> m_mainWindow;
    QLabel* logoLable = nullptr;
    QLabel* scanCodeLogin = nullptr;
    QPushButton* closeBtn = nullptr;
    QPushButton* minBtn = nullptr;
    LoginAppQRScanCode* m_qrWidget = nullptr;
    QLabel* loginAppQRScanCodeTip = nullptr;
    QLabel* m_qrSpacerLabel = nullptr;
    bool m_mainWindowShown = false;
    bool m_loginType = false;
    int m_language = -1;
    int m_showMainTimerId = 0;
    std::unique_ptr<QTranslator> m_translator;
    QTranslator m_qtTranslator;
    int m_pageType = 0;
};

#endif // LOGINVIEW_H
