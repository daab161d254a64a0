// The installer download (UpdateModel, as the program runs it) against a
// hostile HTTPS server in a thread of its own; run by bench_download.sh.
//
//   bench_download <case> <bytes> <folder> [read-ahead-bytes]
//     fast          a valid installer of <bytes>, as fast as the client reads
//     endless-body  a chunked body without end; the installer cap is <bytes>
//     endless-head  a head without end, up to <bytes>, then silence
//   read-ahead-bytes: how far the download may run ahead of its file before
//   the network is held back (the model's own bound unless given; 0: held
//   back from the first byte).
//
// Prints the end code, the seconds it took and the highest resident memory
// (VmHWM).

#include "Models/UpdateModel.h"
#include "cloud/CloudTestServer.h"
#include "platform/AppPaths.h"
#include "update/HostileHttpsServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {

qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s fast|endless-body|endless-head <bytes> <folder> [read-ahead-bytes]\n", argv[0]);
        return 2;
    }
    const QByteArray which = argv[1];
    const qint64 bytes = QByteArray(argv[2]).toLongLong();
    const QString folder = QString::fromLocal8Bit(argv[3]);
    const qint64 readAhead = argc > 4 ? QByteArray(argv[4]).toLongLong() : UpdateModel::DefaultReadAheadBytes;
    UpdateModel::setReadAheadBytes(readAhead);
    HostileHttpsServer::Behaviour behaviour = HostileHttpsServer::Fast;
    if (which == "endless-body")
        behaviour = HostileHttpsServer::EndlessChunked;
    else if (which == "endless-head")
        behaviour = HostileHttpsServer::EndlessHead;
    else if (which != "fast")
        return 2;

    CloudTestServer cloud; // only for its certificates and settings
    if (!cloud.makeCertificates())
        return 3;
    setAppDirPathOverride(folder);
    cloud.configure(folder, true);

    // The server runs in a thread of its own, as it would on another machine.
    std::atomic<quint16> port{0};
    QThread serverThread;
    HostileHttpsServer* server = nullptr;
    QObject::connect(&serverThread, &QThread::started, [&]() {
        server = new HostileHttpsServer(cloud.file("server.pem"), cloud.file("server.key"));
        server->setBehaviour(behaviour, QByteArray("MZ"));
        server->setCap(bytes);
        if (server->start())
            port = server->serverPort();
    });
    serverThread.start();
    while (port == 0 && serverThread.isRunning())
        QThread::msleep(10);

    if (behaviour == HostileHttpsServer::EndlessChunked)
        UpdateModel::setMaxInstallerBytes(bytes);
    UpdateModel* model = UpdateModel::getInstance();
    model->needUpdate("9.9.9.9", QStringLiteral("https://127.0.0.1:%1/install.exe").arg(port).toStdString());

    int endCode = 1;
    QElapsedTimer clock;
    clock.start();
    model->startDownload([&](int, int code) {
        if (code != UpdateModel::CodeProgress) {
            endCode = code;
            app.quit();
        }
    });
    app.exec();
    const double seconds = clock.elapsed() / 1000.0;
    QMetaObject::invokeMethod(
        server, [&]() { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    std::printf("case=%s bytes=%lld read_ahead=%lld end=%d seconds=%.2f peak_rss_mib=%.1f\n", which.constData(),
                static_cast<long long>(bytes), static_cast<long long>(readAhead), endCode, seconds, peakKiB() / 1024.0);
    QFile::remove(UpdateModel::installerPath());
    return endCode == UpdateModel::CodeFinished ? 0 : 1;
}
