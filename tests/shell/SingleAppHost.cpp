// Test host for the single-instance rule: a QtSingleApplication that, when it
// is the first instance, prints "ready" and stays in its event loop until it
// receives a message (printed as "received:<message>") or its lifetime ends;
// as a later instance it behaves as the program does.
//
//   SingleAppHost [appId [lifetimeMs [options...]]]
//     --fd-limit=N         lower the descriptor limit to N first
//     --peer-timeout-ms=N  drop a silent peer after N ms
// The first instance also reads commands on its standard input: "hoard"
// takes every free descriptor (prints "hoarding"), "release" gives them back
// (prints "released").
#include "singleapp/QtSingleApplication.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int optionValue(int argc, char** argv, const char* name)
{
    const size_t length = std::strlen(name);
    for (int i = 3; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0)
            return std::atoi(argv[i] + length);
    return -1;
}

void say(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const QString appId = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("appid_lumevia");
    const int lifetimeMs = argc > 2 ? std::atoi(argv[2]) : 60000;
    const int fdLimit = optionValue(argc, argv, "--fd-limit=");
    const int peerTimeoutMs = optionValue(argc, argv, "--peer-timeout-ms=");
    if (fdLimit > 0) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = rlim_t(fdLimit);
        setrlimit(RLIMIT_NOFILE, &limit);
    }

    QtSingleApplication app(appId, argc, argv);
    if (app.isRunning()) {
        std::fputs("this is already running", stdout);
        std::fflush(stdout);
        app.sendMessage(QStringLiteral("raise_mainInterface_showNormal"), 1500);
        return 1;
    }
    if (peerTimeoutMs > 0)
        app.setPeerTimeoutMs(peerTimeoutMs);
    QObject::connect(&app, &QtSingleApplication::messageReceived, &app, [&app](const QString& message) {
        std::printf("received:%s\n", qUtf8Printable(message));
        std::fflush(stdout);
        app.exit(0);
    });

    std::vector<int> hoard;
    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n <= 0) {
            commands.setEnabled(false);
            return;
        }
        input.append(buffer, int(n));
        int end;
        while ((end = input.indexOf('\n')) >= 0) {
            const QByteArray command = input.left(end);
            input.remove(0, end + 1);
            if (command == "hoard") {
                for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                    hoard.push_back(fd);
                say("hoarding");
            } else if (command == "release") {
                for (int fd : hoard)
                    close(fd);
                hoard.clear();
                say("released");
            }
        }
    });

    QTimer::singleShot(lifetimeMs, &app, [&app]() { app.exit(2); });
    say("ready");
    return app.exec();
}
