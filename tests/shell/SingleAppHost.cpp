// Test host for the single-instance rule: a QtSingleApplication that, when it
// is the first instance, prints "ready" and stays in its event loop until it
// receives a message (printed as "received:<message>") or its lifetime ends;
// as a later instance it behaves as the program does.
#include "app/QtSingleApplication.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const QString appId = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("appid_lumevia");
    const int lifetimeMs = argc > 2 ? std::atoi(argv[2]) : 60000;

    QtSingleApplication app(appId, argc, argv);
    if (app.isRunning()) {
        std::fputs("this is already running", stdout);
        std::fflush(stdout);
        app.sendMessage(QStringLiteral("raise_mainInterface_showNormal"), 1500);
        return 1;
    }
    QObject::connect(&app, &QtSingleApplication::messageReceived, &app, [&app](const QString& message) {
        std::printf("received:%s\n", qUtf8Printable(message));
        std::fflush(stdout);
        app.exit(0);
    });
    QTimer::singleShot(lifetimeMs, &app, [&app]() { app.exit(2); });
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
