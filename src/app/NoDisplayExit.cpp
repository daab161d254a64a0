#include "app/NoDisplayExit.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

QtMessageHandler g_previous = nullptr;
bool g_connectFailed = false;

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The X11 platform plugin warns that it could not connect; Qt then ends
    // the failed platform start with a fatal message.
    if (type != QtFatalMsg) {
        if (context.category && !std::strcmp(context.category, "qt.qpa.xcb")
            && text.startsWith(QLatin1String("could not connect to display")))
            g_connectFailed = true;
        g_previous(type, context, text);
        return;
    }
    if (!g_connectFailed) {
        g_previous(type, context, text);
        return;
    }
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray reason = qEnvironmentVariableIsSet("DISPLAY") ? "DISPLAY is \"" + display + "\""
                                                                   : QByteArray("DISPLAY is not set");
    std::fprintf(stderr, "LumeviaExport: no display can be reached (%s): start it in a graphical session\n",
                 reason.constData());
    std::fflush(stderr);
    // Nothing else has started yet: no thread to end, no file to finish.
    _exit(1);
}

} // namespace

NoDisplayExit::NoDisplayExit()
{
    g_connectFailed = false;
    g_previous = qInstallMessageHandler(&onMessage);
}

NoDisplayExit::~NoDisplayExit()
{
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}
