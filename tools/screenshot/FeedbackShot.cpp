// The feedback dialog over the main window, with the page served by the local
// cloud. The web engine needs a display, so this runs under Xvfb:
//   xvfb-run -a feedback_shot <output folder> <program folder>

#include "Views/FeedBackView.h"
#include "Views/LumeviaMainWindowView.h"
#include "cloud/CloudTestServer.h"
#include "platform/AppPaths.h"
#include "platform/FolderVolumeProvider.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>
#include <memory>

namespace {

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    // One process, as in the program; the engine's own log only for errors
    // that stop it (the first look at the local cloud's certificate is one
    // it reports otherwise).
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process --log-level=3");
    qputenv("CLOUDSERVER", APP_CLOUDSERVER);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString binDir = QString::fromLocal8Bit(argv[2]);

    const int fontId = QFontDatabase::addApplicationFont(binDir + "/resource/lvfont/NotoSansHans-Medium.otf");
    if (fontId != -1 && !QFontDatabase::applicationFontFamilies(fontId).isEmpty())
        QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(fontId).first()));

    // A program folder of its own, so the settings can point at the local cloud.
    QTemporaryDir appDir;
    QFile::link(binDir + "/resource", appDir.path() + "/resource");
    setAppDirPathOverride(appDir.path());
    QDir::setCurrent(appDir.path());
    CloudTestServer server;
    if (!server.makeCertificates() || !server.start()) {
        std::fprintf(stderr, "feedback_shot: the local cloud did not start\n");
        return 1;
    }
    server.configure(appDir.path(), true);
    QSettings(appDir.path() + "/configs/settinginfo.ini", QSettings::IniFormat)
        .setValue("Cloud/helpHost", server.host());

    // One card of this account, so the window shows its disk page.
    auto provider = std::make_shared<FolderVolumeProvider>();
    const QString volume = appDir.path() + "/card";
    const QString folder = volume + "/corvenix/record/1234567890/100023/20230810";
    QDir().mkpath(folder);
    QFile piece(folder + "/1691679600000-2000-allday.mp4.enc");
    if (piece.open(QIODevice::WriteOnly))
        piece.write("x");
    piece.close();
    provider->addVolume(volume, QStringLiteral("E"));
    provider->setSpace(volume, 64ULL << 30, 21ULL << 30);
    setVolumeProviderOverride(provider);
    auto* window = new LumeviaMainWindowView(nullptr, false, 0, false, "1234567890");
    window->resize(1080, 820);
    window->show();
    wait(250);
    auto* dialog = new FeedBackView(window);
    dialog->show();
    QEventLoop loaded;
    QObject::connect(dialog->webView(), &QWebEngineView::loadFinished, &loaded, &QEventLoop::quit);
    QTimer::singleShot(30000, &loaded, &QEventLoop::quit);
    loaded.exec();
    wait(800); // the page paints after it has loaded

    QPixmap canvas = window->grab();
    const QPixmap top = dialog->grab();
    QPainter p(&canvas);
    p.drawPixmap((canvas.width() - top.width()) / 2, (canvas.height() - top.height()) / 2, top);
    p.end();
    const QString path = outDir + "/update_feedBack.png";
    if (!canvas.save(path))
        return 1;
    std::printf("%s\n", qPrintable(path));
    delete dialog;
    delete window;
    return 0;
}
