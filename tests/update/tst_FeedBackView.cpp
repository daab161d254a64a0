#include "LayoutText.h"
#include "ModalOverWindow.h"
#include "Views/FeedBackView.h"
#include "Views/LumeviaMainWindowView.h"
#include "cloud/CloudTestServer.h"
#include "common/ChildProcess.h"
#include "common/TestFiles.h"
#include "mainwindow/MainWindowFixture.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QDirIterator>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

// Notes, when the dialog hides, whether its page had been closed already.
class HideWatch : public QObject
{
public:
    explicit HideWatch(FeedBackView* dialog)
        : m_dialog(dialog)
    {
        dialog->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Hide)
            pageClosedWhenHidden = m_dialog->webView()->isHidden() ? 1 : 0;
        return false;
    }
    int pageClosedWhenHidden = -1;

private:
    FeedBackView* m_dialog;
};

class tst_FeedBackView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pageAddress();
    // First: the engine remembers a certificate it was told to accept.
    void untrustedHostIsNotShown();
    void widgetsAndFixedPageSize();
    void loadsThePageOfTheConfiguredHost();
    void closeClosesThePageFirstAndRemovesOverlay();
    void noParentNoOverlay();
    void userMenuEntryOpensIt();
    void keepsNothingBelowHome();

private:
    void configureHelpHost(bool trustCa);

    QTemporaryDir m_appDir;
    CloudTestServer m_server;
};

void tst_FeedBackView::initTestCase()
{
    if (qEnvironmentVariableIsSet("APP_NO_XVFB"))
        QSKIP("xvfb-run is missing: the web engine needs a display");
    QVERIFY(m_appDir.isValid());
    // The style sheets from the build, the settings from a folder of our own.
    QVERIFY(MainWindowFixture::useAppDir(m_appDir.path()));
    QVERIFY(m_server.makeCertificates());
    QVERIFY(m_server.start());
}

void tst_FeedBackView::configureHelpHost(bool trustCa)
{
    m_server.configure(m_appDir.path(), trustCa);
    QSettings settings(m_appDir.path() + "/configs/settinginfo.ini", QSettings::IniFormat);
    settings.setValue("Cloud/helpHost", m_server.host());
}

void tst_FeedBackView::pageAddress()
{
    configureHelpHost(true);
    QCOMPARE(FeedBackView::feedbackUrl(),
             QUrl(QStringLiteral("https://%1/help/feedback-question.html").arg(m_server.host())));
}

void tst_FeedBackView::widgetsAndFixedPageSize()
{
    FeedBackView dialog(nullptr);
    QCOMPARE(int(dialog.windowFlags()), 0xC803);
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(!dialog.styleSheet().isEmpty());
    QCOMPARE(dialog.findChild<QLabel*>("title")->text(), QStringLiteral("青禾管家"));
    QCOMPARE(dialog.findChild<QPushButton*>("btnClose")->text(), QString());
    QCOMPARE(dialog.children().indexOf(dialog.findChild<QFrame*>("bottonFrame")), 0);
    // The dialog's box keeps the style's default margins; the header row has none.
    const QMargins margins(dialog.style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &dialog),
                           dialog.style()->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, &dialog),
                           dialog.style()->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &dialog),
                           dialog.style()->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, &dialog));
    QCOMPARE(dialog.layout()->contentsMargins(), margins);
    // The web view's own inner layout is the engine's business.
    const QString layout = LayoutText::describe(dialog.layout());
    QVERIFY2(layout.startsWith(QStringLiteral("V(m"))
                 && layout.section(QLatin1Char('['), 1)
                        .startsWith(QStringLiteral("H(m0)[title st btnClose@84] <QWebEngineView>{")),
             qPrintable(layout));
    QCOMPARE(layout.count(QStringLiteral("<QWebEngineView>")), 1);
    QVERIFY2(layout.endsWith(QStringLiteral("}]")), qPrintable(layout));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.webView()->size(), QSize(360, 500));
    // Whatever the dialog's size.
    dialog.setMinimumSize(0, 0);
    dialog.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    dialog.resize(900, 900);
    QTRY_COMPARE(dialog.size(), QSize(900, 900));
    QCOMPARE(dialog.webView()->size(), QSize(360, 500));
    dialog.resize(100, 100);
    QCOMPARE(dialog.webView()->size(), QSize(360, 500));
}

void tst_FeedBackView::loadsThePageOfTheConfiguredHost()
{
    m_server.clearRequests();
    FeedBackView dialog(nullptr);
    QSignalSpy loaded(dialog.webView(), &QWebEngineView::loadFinished);
    dialog.show();
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.last().at(0).toBool(), true, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.webView()->title(), QStringLiteral("Feedback"), 10000);
    QVERIFY(!m_server.requestsTo("/help/feedback-question.html").isEmpty());
}

void tst_FeedBackView::untrustedHostIsNotShown()
{
    configureHelpHost(false);
    m_server.clearRequests();
    FeedBackView dialog(nullptr);
    QSignalSpy loaded(dialog.webView(), &QWebEngineView::loadFinished);
    dialog.show();
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    QCOMPARE(loaded.last().at(0).toBool(), false);
    QVERIFY(dialog.webView()->title() != QStringLiteral("Feedback"));
    QVERIFY(m_server.requestsTo("/help/feedback-question.html").isEmpty());
    configureHelpHost(true);
}

void tst_FeedBackView::closeClosesThePageFirstAndRemovesOverlay()
{
    QWidget window;
    auto* dialog = showModalOverWindow<FeedBackView>(window);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QPointer<QWidget> overlay(dialog->overlay());
    QVERIFY(overlay);
    QCOMPARE(overlay->geometry(), QRect(0, 0, 1080, 820));
    HideWatch watch(dialog);
    QPointer<FeedBackView> alive(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
    QTRY_VERIFY(alive.isNull());
    QCOMPARE(watch.pageClosedWhenHidden, 1);
    QTRY_VERIFY(overlay.isNull());
}

void tst_FeedBackView::noParentNoOverlay()
{
    auto* dialog = new FeedBackView(nullptr);
    QVERIFY(!dialog->overlay());
    delete dialog;
}

void tst_FeedBackView::userMenuEntryOpensIt()
{
    setVolumeProviderOverride(std::make_shared<FolderVolumeProvider>());
    auto* window = new LumeviaMainWindowView(nullptr, false, 0, false, MainWindowFixture::kAccount);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTimer::singleShot(0, this, []() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* entry = menu->actions().at(1);
        QCOMPARE(entry->text(), QStringLiteral("    反馈"));
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
    });
    QTest::mousePress(window->findChild<QPushButton*>("userInfoBtn"), Qt::LeftButton);
    FeedBackView* dialog = MainWindowFixture::visibleChild<FeedBackView>(window);
    QVERIFY(dialog);
    QVERIFY(dialog->isModal());
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QPointer<QWidget> overlay(dialog->overlay());
    QVERIFY(overlay);
    QCOMPARE(overlay->parentWidget(), window);
    QSignalSpy loaded(dialog->webView(), &QWebEngineView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    QPointer<FeedBackView> alive(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(alive.isNull());
    QTRY_VERIFY(overlay.isNull());
    QVERIFY(window->isVisible());
    delete window;
    setVolumeProviderOverride(nullptr);
}

// The paths below the home folder that the README names (`~/...`), each as
// the patterns of its parts: a part written <...> stands for any one name.
static QList<QList<QRegularExpression>> homePathsTheReadmeNames()
{
    QList<QList<QRegularExpression>> out;
    const QString text = QString::fromUtf8(TestFiles::readAll(qEnvironmentVariable("APP_SOURCE_DIR") + "/README.md"));
    QRegularExpressionMatchIterator it = QRegularExpression("`~/([^`]+)`").globalMatch(text);
    while (it.hasNext()) {
        QList<QRegularExpression> parts;
        for (const QString& part : it.next().captured(1).split('/', Qt::SkipEmptyParts)) {
            // The placeholders split the part: any name goes between the pieces.
            QStringList pieces = part.split(QRegularExpression("<[^>]*>"));
            for (QString& piece : pieces)
                piece = QRegularExpression::escape(piece);
            parts << QRegularExpression(QRegularExpression::anchoredPattern(pieces.join("[^/]+")));
        }
        out << parts;
    }
    return out;
}

// Whether path (relative to the home folder) is a named path, a folder on
// the way to one, or something inside one.
static bool isNamed(const QString& path, const QList<QList<QRegularExpression>>& named)
{
    const QStringList parts = path.split('/');
    for (const QList<QRegularExpression>& name : named) {
        bool matches = true;
        for (int i = 0; matches && i < qMin(parts.size(), name.size()); ++i)
            matches = name.at(i).match(parts.at(i)).hasMatch();
        if (matches)
            return true;
    }
    return false;
}

// A page loaded with an empty home folder leaves nothing there but what the
// README names (the embedded browser's certificate store, and what the web
// engine's sound library leaves when XDG_RUNTIME_DIR is unset, as it is
// here): no profile, cache or anything else. Run in a process of its own
// (this test, asked for the page slots), since the engine reads the home
// folder once, when it starts; the child and its local cloud end with this
// test.
void tst_FeedBackView::keepsNothingBelowHome()
{
    const QList<QList<QRegularExpression>> named = homePathsTheReadmeNames();
    QVERIFY2(!named.isEmpty(), "the README names no path below the home folder");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        env.remove(name);
    ChildProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"pageAddress", "loadsThePageOfTheConfiguredHost", "closeClosesThePageFirstAndRemovesOverlay"});
    QVERIFY(child.waitForStarted(30000));
    // The child's end is the state waited for; the bound only keeps a hung
    // child from holding the test until CTest's time-out.
    QVERIFY2(child.waitForFinished(120000), "the child program did not end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    // Everything below the home folder, hidden entries included: each must
    // be a path the README names, a folder above one, or something inside one.
    QStringList unexpected;
    QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(home.path()).relativeFilePath(it.next());
        if (!isNamed(path, named))
            unexpected << path;
    }
    unexpected.sort();

    // The sound library's folder in /tmp was made for this home folder alone:
    // it goes with the test, like the home folder.
    const QFileInfoList links =
        QDir(home.path() + "/.config/pulse").entryInfoList({"*-runtime"}, QDir::AllEntries | QDir::System);
    for (const QFileInfo& link : links) {
        const QString target = link.symLinkTarget();
        if (QFileInfo(target).fileName().startsWith("pulse-") && QFileInfo(target).path() == QDir::tempPath())
            QDir(target).removeRecursively();
    }
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(", ")));
}

int main(int argc, char** argv)
{
    // As at the program's start: the web engine runs in one process, and no
    // compiled shaders are kept below the home folder.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process");
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_FeedBackView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_FeedBackView.moc"
