/*
 * Log-in window that talks to the rest of the program through named events. listen ties each
 * incoming UI event to a handler, and sendCommand dispatches commands with parameters. The window
 * shows either the QR page or a collapsed page, and reports the page type when it hands over or is
 * destroyed. A login code of 0 hides it; a 10 ms timer then asks for the main window's settings,
 * and their reply builds the main window. That window's logWindowReshow brings this one back with
 * the old code expired, and its exitLogin closes it. Translators are swapped by loadMultiLanguage.
 */
#include "Views/LoginView.h"

#include "Controllers/QRLoginController.h"
#include "Views/CustomComponents/SelectProperty.h"
#include "Views/CustomComponents/StyleSheetLoader.h"
#include "Views/LoginAppQRScanCode.h"
#include "Views/LumeviaMainWindowView.h"
#include "framework/GitlIvkCmdEvt.h"
#include "platform/AppPaths.h"
#include "singleapp/QtSingleApplication.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Tips under the QR widget, picked by QRImagStatus: the expired picture gets ExpiredTip, a live
// code gets ScanTip.
const char* const ExpiredTip = "           二维码已失效，请点击刷新";
const char* const ScanTip = "            请通过家安通app - 设备\n设置页- 卡录像设置 - 扫码验证进行扫码";

// The language and page listeners use this, so a reply without an op type is handled as op 0.
int paramAsInt(const GitlUpdateUIEvt& evt, const char* name)
{
    // An absent parameter reads as 0.
    return evt.hasParameter(QLatin1String(name)) ? evt.getParameter(QLatin1String(name)).toInt() : 0;
}

} // namespace

LoginView::LoginView(QtSingleApplication* app)
    : DragableDialog(nullptr)
    , GitlView()
    , m_app(app)
{
    // Each listen ties a named UI event to its handler; view_account_mesg_return is taken and
    // ignored.
    listen(QStringLiteral("view_update_login_qrcode"), [this](GitlUpdateUIEvt& e) { updateLoginQRCodeCallback(e); });
    listen(QStringLiteral("view_login_code"), [this](GitlUpdateUIEvt& e) { loginCallback(e); });
    listen(QStringLiteral("view_account_mesg_return"), [](GitlUpdateUIEvt&) {});
    // Only op 0 replies load a language, the one named by param_language_type.
    listen(QStringLiteral("view_multi_lang_op_ret"), [this](GitlUpdateUIEvt& e) {
        if (paramAsInt(e, "param_multi_lang_op_type") == 0)
            loadMultiLanguage(e.getParameter(QStringLiteral("param_language_type")).toInt());
    });
    // Op 0 replies pick the page: type 0 the QR page, 1 or 2 the collapsed one, any other type
    // none.
    listen(QStringLiteral("view_loginviewpage_op_ret"), [this](GitlUpdateUIEvt& e) {
        if (paramAsInt(e, "param_loginviewpage_op_type") != 0)
            return;
        const int type = e.getParameter(QStringLiteral("param_loginviewpage_type")).toInt();
        if (type == 0)
            showQRPage();
        else if (type == 1 || type == 2)
            showCollapsedPage();
    });
    listen(QStringLiteral("view_get_mainwindowviewconf"), [this](GitlUpdateUIEvt& e) { getMainWindowConfCB(e); });

    // The language is loaded before any widget exists.
    sendCommand(QStringLiteral("command_mutil_lang_op"), {{QStringLiteral("param_multi_lang_op_type"), 0}});

    qDebug() << "Parvex build date:" << __DATE__ << ",time:" << __TIME__;

    setWindowTitle(QStringLiteral("青禾管家"));
    setWindowIcon(QIcon(QStringLiteral("../Bin/resource/lwicon/appicon.ico")));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    loadStyleSheet(this, QStringLiteral("LoginView"));
    installEventFilter(this);

    // Created without a parent; initLayout puts them into layouts set on this dialog, which makes
    // the dialog their parent and owner.
    logoLable = new QLabel;
    logoLable->setObjectName(QStringLiteral("logoLable"));
    scanCodeLogin = new QLabel;
    scanCodeLogin->setObjectName(QStringLiteral("scanCodeLogin"));
    closeBtn = new QPushButton;
    closeBtn->setObjectName(QStringLiteral("closeBtn"));
    minBtn = new QPushButton;
    minBtn->setObjectName(QStringLiteral("minBtn"));
    m_qrWidget = new LoginAppQRScanCode;
    loginAppQRScanCodeTip = new QLabel;
    loginAppQRScanCodeTip->setObjectName(QStringLiteral("loginAppQRScanCodeTip"));
    m_qrSpacerLabel = new QLabel;
    const QList<QWidget*> widgets{logoLable,  scanCodeLogin,         closeBtn,       minBtn,
                                  m_qrWidget, loginAppQRScanCodeTip, m_qrSpacerLabel};
    // No child takes keyboard focus, so key presses reach the dialog, where eventFilter drops
    // Escape.
    for (QWidget* w : widgets)
        w->setFocusPolicy(Qt::NoFocus);

    initLayout();
    scanCodeLogin->setProperty("select", true);
    initConnect();
    refreshTexts();
    // Starts on the QR page with m_pageType 0, whatever page the reply to the next command later
    // picks.
    showQRPage();
    // A press on the title goes back to the QR page, through eventFilter.
    scanCodeLogin->installEventFilter(this);

    sendCommand(QStringLiteral("command_loginviewpage_op"), {{QStringLiteral("param_loginviewpage_op_type"), 0}});
    sendCommand(QStringLiteral("command_load_setting_info"));
    sendCommand(QStringLiteral("command_accountsql_query"));
    // The same bare command the refresh button sends.
    sendCommand(QStringLiteral("command_QR_login_out_web"));

    // A later start of the program asks the running one, through its
    // application object, to bring its main window back.
    if (m_app)
        connect(m_app, &QtSingleApplication::messageReceived, this, &LoginView::onMessageReceived);
}

LoginView::~LoginView()
{
    // Sends the stop op and reports the page type with op 1, as getMainWindowConfCB does.
    stopQrConfirmation();
    sendCommand(QStringLiteral("command_loginviewpage_op"), {{QStringLiteral("param_loginviewpage_op_type"), 1},
                                                             {QStringLiteral("param_loginviewpage_type"), m_pageType}});
    // Out of the application's list before the pointer deletes it.
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

QWidget* LoginView::mainWindow() const
{
    return m_mainWindow.data();
}

// Copies every entry of params onto one command event and dispatches it; an empty map sends the
// bare command.
void LoginView::sendCommand(const QString& name, const QVariantMap& params)
{
    GitlIvkCmdEvt command(name);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        command.setParameter(it.key(), it.value());
    command.dispatch();
}

// The code on screen is no longer to be confirmed (log-out, exit).
void LoginView::stopQrConfirmation()
{
    sendCommand(QStringLiteral("command_QR_login_out_web"),
                {{QStringLiteral("param_qr_login_op"), QRLoginController::StopOp}});
}

void LoginView::initLayout()
{
    // A header strip aligned top-left, the centred title, then the QR widget with its tip, and a
    // spacer label that is hidden together with them on the collapsed page.
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("loginHeaderBGColorFrame"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addSpacing(16);
    headerLayout->addWidget(logoLable);
    headerLayout->addStretch();
    headerLayout->addSpacing(8);
    headerLayout->addWidget(minBtn);
    headerLayout->addSpacing(3);
    headerLayout->addWidget(closeBtn);
    headerLayout->addSpacing(16);
    mainLayout->addWidget(header, 0, Qt::AlignLeft | Qt::AlignTop);
    mainLayout->addSpacing(12);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addStretch();
    titleRow->addWidget(scanCodeLogin);
    titleRow->addStretch();
    mainLayout->addLayout(titleRow);
    mainLayout->addSpacing(12);

    auto* qrBox = new QVBoxLayout;
    qrBox->setContentsMargins(0, 0, 0, 0);
    qrBox->addWidget(m_qrWidget, 0, Qt::AlignCenter);
    qrBox->addSpacing(8);
    qrBox->addWidget(loginAppQRScanCodeTip, 0, Qt::AlignCenter);
    mainLayout->addLayout(qrBox);
    mainLayout->addWidget(m_qrSpacerLabel);
    mainLayout->addSpacing(6);
}

void LoginView::initConnect()
{
    connect(closeBtn, &QPushButton::clicked, this, &LoginView::close);
    connect(minBtn, &QPushButton::clicked, this, &LoginView::showMinimized);
    // A refresh asks for a new code; status changes only swap the tip text.
    connect(m_qrWidget, &LoginAppQRScanCode::requestQRCode, this, [this]() {
        qDebug("%s: requestQRCode\n", "LoginView::initConnect");
        sendCommand(QStringLiteral("command_QR_login_out_web"));
    });
    connect(m_qrWidget, &LoginAppQRScanCode::QRImagStatus, this, [this](bool expired) {
        loginAppQRScanCodeTip->setText(QString::fromUtf8(expired ? ExpiredTip : ScanTip));
    });
}

void LoginView::refreshTexts()
{
    // The language reply may arrive before the widgets exist, since the language command is sent
    // first; the texts are skipped until then.
    if (!scanCodeLogin)
        return;
    scanCodeLogin->setText(QStringLiteral("手机扫码登录"));
    loginAppQRScanCodeTip->setWordWrap(true);
    loginAppQRScanCodeTip->adjustSize();
    loginAppQRScanCodeTip->setAlignment(Qt::AlignVCenter);
}

// Returns -1 if the file fails to load and 0 on success. An unknown type loads the English file
// but is still stored in m_language, so type 5 also installs the Qt translator, since it is not 0.
int LoginView::loadMultiLanguage(int type)
{
    m_language = type;
    QString fileName;
    switch (type) {
    case 0:
        fileName = QStringLiteral("lang_english.qm");
        break;
    case 1:
        fileName = QStringLiteral("lang_china_simple.qm");
        break;
    case 2:
        fileName = QStringLiteral("lang_china_traditional.qm");
        break;
    default:
        qDebug() << "LoginView::loadMultiLanguage"
                 << "unKowun type = " << type << "\n";
        fileName = QStringLiteral("lang_english.qm");
        break;
    }
    const QString languageDir = appDirPath() + QStringLiteral("/resource/language");
    const QString path = languageDir + QLatin1Char('/') + fileName;
    qDebug() << "LoginView::loadMultiLanguage"
             << "file:" << path;

    // Removed before the reset, which deletes the translator the application still lists.
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
    m_translator = std::make_unique<QTranslator>();
    // On failure the old translator is already out and the new one is never installed, so no file
    // translates.
    if (!m_translator->load(path)) {
        qDebug() << "load fail:" << path;
        return -1;
    }
    QCoreApplication::installTranslator(m_translator.get());
    if (type != 0) {
        (void)m_qtTranslator.load(languageDir + QStringLiteral("/qt_zh_CN.qm"));
        QCoreApplication::installTranslator(&m_qtTranslator);
    } else {
        QCoreApplication::removeTranslator(&m_qtTranslator);
    }
    refreshTexts();
    return 0;
}

void LoginView::showQRPage()
{
    // The page type reported on hand-over and in the destructor.
    m_pageType = 0;
    m_qrWidget->show();
    loginAppQRScanCodeTip->show();
    m_qrSpacerLabel->show();
    scanCodeLogin->show();
    setSelectProperty(scanCodeLogin, true);
}

void LoginView::showCollapsedPage()
{
    m_pageType = 1;
    m_qrWidget->hide();
    loginAppQRScanCodeTip->hide();
    m_qrSpacerLabel->hide();
    scanCodeLogin->show();
    setSelectProperty(scanCodeLogin, false);
}

void LoginView::updateLoginQRCodeCallback(GitlUpdateUIEvt& evt)
{
    qDebug("%s: \n", "LoginView::updateLoginQRCodeCallback");
    const QString token = evt.getParameter(QStringLiteral("param_qrcodetoken")).toString();
    // An empty token, a bad token or one that has already expired leaves the expired picture, and
    // showsCode false.
    m_qrWidget->resetShowQR(token, evt.getParameter(QStringLiteral("param_qrcode_expiresecond")).toLongLong());
    // Only a code the user can scan is worth confirming.
    if (m_qrWidget->showsCode())
        sendCommand(QStringLiteral("command_QR_login_out_web"),
                    {{QStringLiteral("param_qr_login_op"), QRLoginController::ShownOp},
                     {QStringLiteral("param_qrcodetoken"), token}});
}

void LoginView::loginCallback(GitlUpdateUIEvt& evt)
{
    // Once a main window has been asked for, later login replies are ignored until reshow clears
    // the flag.
    if (m_mainWindowShown) {
        qDebug("\n\n\n%s: is have ShowMainWindow!!!!!!!!!!!!!!!!!!\n\n\n", "LoginView::loginCallback");
        return;
    }
    // Code 0 shows the main window; any other code only keeps the flag clear.
    if (evt.getParameter(QStringLiteral("view_login_code")).toInt() == 0)
        showMainWindow(false);
    else
        m_mainWindowShown = false;
}

void LoginView::showMainWindow(bool loginType)
{
    m_loginType = loginType;
    m_mainWindowShown = true;
    // The main window is requested from timerEvent, 10 ms after this dialog hides.
    m_showMainTimerId = startTimer(10, Qt::CoarseTimer);
    qDebug("%s: ---------------\n---------------\n---------------\n---------------\n---------------\n",
           "LoginView::showMainWindow");
    hide();
}

void LoginView::timerEvent(QTimerEvent* event)
{
    // Killed on its first tick, so the settings are requested once; the window settings reply
    // reaches getMainWindowConfCB.
    if (m_showMainTimerId != 0 && event->timerId() == m_showMainTimerId) {
        killTimer(m_showMainTimerId);
        m_showMainTimerId = 0;
        sendCommand(QStringLiteral("command_get_mainvideoviewconf"));
        sendCommand(QStringLiteral("command_get_mainwindowviewconf"));
    }
    // Every timer event, this one included, also goes to the base class.
    DragableDialog::timerEvent(event);
}

void LoginView::getMainWindowConfCB(GitlUpdateUIEvt& evt)
{
    const bool isListMode = evt.getParameter(QStringLiteral("param_mainwindowview_islistmode")).toBool();
    qDebug("%s: isListMode=%d ++++++++++++++++++++\n++++++++++++++++++++\n++++++++++++++++++++\n",
           "LoginView::getMainWindowConfCB", isListMode ? 1 : 0);
    const QString accessId = evt.getParameter(QStringLiteral("param_access_id")).toString();
    // Built from the stored login type and language, the list mode, and the access id as UTF-8
    // bytes.
    auto* window = new LumeviaMainWindowView(nullptr, m_loginType, m_language, isListMode,
                                             accessId.toUtf8().toStdString());
    connect(window, &LumeviaMainWindowView::logWindowReshow, this, &LoginView::reshow);
    connect(window, &LumeviaMainWindowView::exitLogin, this, &LoginView::exitLogin);
    // Deleted when closed; reshow clears m_mainWindow when the window asks to come back.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    m_mainWindow = window;
    sendCommand(QStringLiteral("command_loginviewpage_op"), {{QStringLiteral("param_loginviewpage_op_type"), 1},
                                                             {QStringLiteral("param_loginviewpage_type"), m_pageType}});
}

void LoginView::onMessageReceived(const QString& message)
{
    std::printf("messageReceived %s\n", message.toUtf8().constData());
    std::fflush(stdout);
    // Only this exact message restores the main window, and only when it is minimized; others are
    // printed and ignored.
    if (message == QLatin1String("raise_mainInterface_showNormal") && m_mainWindow && m_mainWindow->isMinimized())
        m_mainWindow->showNormal();
}

void LoginView::reshow()
{
    qDebug("%s: \n", "LoginView::reshow");
    // Shows the dialog, allows a new login, drops the main window, expires any code left on
    // screen, then stops its confirmation.
    show();
    m_mainWindowShown = false;
    m_mainWindow.clear();
    m_qrWidget->reshowQR();
    stopQrConfirmation();
}

void LoginView::exitLogin()
{
    qDebug("%s: \n", "LoginView::exitLogin");
    stopQrConfirmation();
    close();
}

bool LoginView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        qDebug("%s: Key Press...\n", "LoginView::eventFilter");
        // Escape is swallowed for this dialog and the title, so it never reaches the dialog's own
        // key handling.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
    } else if (event->type() == QEvent::MouseButtonPress && watched == scanCodeLogin) {
        // The press still passes to the base class after switching pages.
        showQRPage();
    }
    return DragableDialog::eventFilter(watched, event);
}
