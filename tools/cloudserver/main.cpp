// cloudserver: the cloud API of the camera platform, played on a loopback
// port over HTTPS for tests and local demos.
//
//   cloudserver --cert server.pem --key server.key [--port N] [--version V]
//               [--installer FILE] [--hold-ms N] [--expire-seconds N]
//               [--app-token T] [--account-id ID] [--auto-confirm]
//
// It prints "PORT <n>" once it listens, then one line per request it receives
// ("REQUEST <json>": method, path, headers in arrival order, body, signature
// check), "QRCODE <token>" and "CONFIRMED <token>". Point the program at it with
// Cloud/apiHost=127.0.0.1:<n> and Cloud/extraCaFile=<the CA's PEM> in
// configs/settinginfo.ini, and confirm a log-in as the phone app would:
//   curl --cacert ca.pem -X POST https://127.0.0.1:<n>/control/confirm

#include "CloudServer.h"

#include "Models/CloudConfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSslSocket>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Local HTTPS stand-in for the cloud API");
    parser.addHelpOption();
    const QCommandLineOption cert("cert", "Server certificate (PEM).", "file");
    const QCommandLineOption key("key", "Server private key (PEM).", "file");
    const QCommandLineOption port("port", "Loopback port (0: any free one).", "n", "0");
    const QCommandLineOption version("version", "Version answered by queryVersion.", "text", "1.0.0.4");
    const QCommandLineOption installer("installer", "File served under /download/.", "file");
    const QCommandLineOption holdMs("hold-ms", "Longest wait of a confirmation query.", "ms", "50000");
    const QCommandLineOption expire("expire-seconds", "Validity of a QR code.", "s", "120");
    const QCommandLineOption appToken("app-token", "Application token the bodies must carry.", "text",
                                      CloudConfig::DefaultAppToken);
    const QCommandLineOption account("account-id", "Account id handed over on confirmation.", "id", "100000123");
    const QCommandLineOption autoConfirm("auto-confirm", "Confirm every QR code at once.");
    parser.addOptions({cert, key, port, version, installer, holdMs, expire, appToken, account, autoConfirm});
    parser.process(app);

    if (!parser.isSet(cert) || !parser.isSet(key)) {
        std::fprintf(stderr, "--cert and --key are required\n");
        return 2;
    }
    if (!QSslSocket::supportsSsl()) {
        std::fprintf(stderr, "TLS is not available (OpenSSL not found)\n");
        return 2;
    }

    CloudServer::Options options;
    options.certFile = parser.value(cert);
    options.keyFile = parser.value(key);
    options.version = parser.value(version);
    options.installerFile = parser.value(installer);
    options.holdMs = parser.value(holdMs).toInt();
    options.expireSeconds = parser.value(expire).toInt();
    options.appToken = parser.value(appToken);
    options.accountId = parser.value(account);
    options.autoConfirm = parser.isSet(autoConfirm);

    CloudServer server(options);
    if (!server.listen(QHostAddress::LocalHost, quint16(parser.value(port).toUInt()))) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("PORT %u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
