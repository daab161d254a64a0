#include "Views/LoginAppQRScanCode.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <qrencode.h>

#include <climits>
#include <limits>
#include <memory>

// The QR code area on its own, in a program folder of its own: the symbol is
// read back with zbarimg, the module grid is checked pixel by pixel against
// libqrencode's own symbol, and the expired state is checked for every way in.
class tst_LoginAppQRScanCode : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsExpiredOnFirstPaint();
    void symbolDecodesToToken_data();
    void symbolDecodesToToken();
    void modulesFillTheImageEdgeToEdge_data();
    void modulesFillTheImageEdgeToEdge();
    void expiryShowsExpiredPicture();
    void secondCodeRestartsTheTimer();
    void reshowExpiresValidCodeOnly();
    void lifetimesAndTokens_data();
    void lifetimesAndTokens();
    void refreshButtonAsksForNewCode();
    void unusableCodeShowsExpired_data();
    void unusableCodeShowsExpired();
    void escapeIsSwallowed();

private:
    std::unique_ptr<LoginAppQRScanCode> makeWidget(int side);
    QString decode(const QString& pngPath);
    QString qrPath() const { return m_dir->path() + "/resource/lvicon/QRCode.png"; }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_LoginAppQRScanCode::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->path() + "/resource/lvicon"));
    const QString bin = qEnvironmentVariable("APP_BIN_DIR");
    QVERIFY(QFile::copy(bin + "/resource/lvicon/QRCode-unvalid.png",
                        m_dir->path() + "/resource/lvicon/QRCode-unvalid.png"));
    setAppDirPathOverride(m_dir->path());
}

void tst_LoginAppQRScanCode::cleanup()
{
    setAppDirPathOverride(QString());
    m_dir.reset();
}

std::unique_ptr<LoginAppQRScanCode> tst_LoginAppQRScanCode::makeWidget(int side)
{
    auto w = std::make_unique<LoginAppQRScanCode>();
    w->setFixedSize(side, side);
    w->show();
    return w;
}

// zbarimg wants a quiet zone; the code on screen has the window's white page
// around it, so the file gets the same white border here.
QString tst_LoginAppQRScanCode::decode(const QString& pngPath)
{
    QImage code(pngPath);
    if (code.isNull())
        return QStringLiteral("<unreadable>");
    QImage framed(code.width() + 80, code.height() + 80, QImage::Format_ARGB32);
    framed.fill(Qt::white);
    QPainter(&framed).drawImage(40, 40, code);
    const QString framedPath = m_dir->path() + "/framed.png";
    framed.save(framedPath);
    QProcess zbar;
    zbar.start("zbarimg", {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", framedPath});
    if (!zbar.waitForFinished(30000))
        return QStringLiteral("<zbarimg hung>");
    QByteArray out = zbar.readAllStandardOutput();
    if (out.endsWith('\n'))
        out.chop(1);
    return QString::fromUtf8(out);
}

void tst_LoginAppQRScanCode::startsExpiredOnFirstPaint()
{
    auto w = makeWidget(200);
    QSignalSpy status(w.get(), &LoginAppQRScanCode::QRImagStatus);
    auto* button = w->findChild<QPushButton*>("btnQRCodeFresh");
    QVERIFY(button);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTRY_VERIFY(!status.isEmpty());
    QCOMPARE(status.first().at(0).toBool(), true);
    QVERIFY(button->isVisible());
}

void tst_LoginAppQRScanCode::symbolDecodesToToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("side");
    QTest::newRow("server-style hex") << QStringLiteral("9f3c2a7b1e4d8c6f0a5b3e2d1c7f9a8b") << 200;
    QTest::newRow("mixed case kept") << QStringLiteral("AbCdEf-ghIJ_klMN") << 200;
    QTest::newRow("short, fractional modules") << QStringLiteral("x") << 240;
    QTest::newRow("beyond version 2") << QString(120, QLatin1Char('Q')) + QStringLiteral("tail") << 300;
}

void tst_LoginAppQRScanCode::symbolDecodesToToken()
{
    QFETCH(QString, token);
    QFETCH(int, side);
    auto w = makeWidget(side);
    QSignalSpy status(w.get(), &LoginAppQRScanCode::QRImagStatus);
    w->resetShowQR(token, 60);
    QVERIFY(!status.isEmpty());
    QCOMPARE(status.last().at(0).toBool(), false);
    QVERIFY(!w->findChild<QPushButton*>("btnQRCodeFresh")->isVisible());
    const QImage written(qrPath());
    QCOMPARE(written.size(), QSize(side, side));
    QCOMPARE(decode(qrPath()), token);
}

void tst_LoginAppQRScanCode::modulesFillTheImageEdgeToEdge_data()
{
    QTest::addColumn<int>("side");
    QTest::newRow("250: whole 10 px modules") << 250;
    QTest::newRow("240: 9.6 px modules") << 240;
    QTest::newRow("200: 8 px modules") << 200;
}

void tst_LoginAppQRScanCode::modulesFillTheImageEdgeToEdge()
{
    QFETCH(int, side);
    const QString token = QStringLiteral("edge-to-edge");
    std::unique_ptr<QRcode, void (*)(QRcode*)> symbol(
        QRcode_encodeString(token.toUtf8().constData(), 2, QR_ECLEVEL_Q, QR_MODE_8, 1), QRcode_free);
    QVERIFY(symbol);
    const int n = symbol->width;
    QCOMPARE(n, 25); // version 2

    auto w = makeWidget(side);
    w->resetShowQR(token, 60);
    const QImage img = QImage(qrPath()).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(img.size(), QSize(side, side));
    const double m = double(side) / n;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const bool dark = symbol->data[i * n + j] & 1;
            const QPoint centre(int((j + 0.5) * m), int((i + 0.5) * m));
            QCOMPARE(img.pixelColor(centre) == Qt::black, dark);
        }
    }
    // No quiet zone: the finder patterns touch the corners, and the last
    // column ends exactly at the right edge.
    QCOMPARE(img.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(img.pixelColor(side - 1, 0), QColor(Qt::black));
    QCOMPARE(img.pixelColor(0, side - 1), QColor(Qt::black));
    // The top-left finder's outer ring is exactly 7 modules wide.
    QCOMPARE(img.pixelColor(int(7 * m) - 1, 0), QColor(Qt::black));
    QCOMPARE(img.pixelColor(int(7 * m) + 1, 0), QColor(Qt::white));
}

void tst_LoginAppQRScanCode::expiryShowsExpiredPicture()
{
    auto w = makeWidget(200);
    QSignalSpy status(w.get(), &LoginAppQRScanCode::QRImagStatus);
    w->resetShowQR(QStringLiteral("short-lived"), 1);
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.last().at(0).toBool(), false);
    QVERIFY(status.wait(5000));
    QCOMPARE(status.last().at(0).toBool(), true);
    QVERIFY(w->findChild<QPushButton*>("btnQRCodeFresh")->isVisible());
}

void tst_LoginAppQRScanCode::secondCodeRestartsTheTimer()
{
    auto w = makeWidget(200);
    QSignalSpy status(w.get(), &LoginAppQRScanCode::QRImagStatus);
    w->resetShowQR(QStringLiteral("first"), 1);
    w->resetShowQR(QStringLiteral("second"), 3600);
    QCOMPARE(status.count(), 2);
    QCOMPARE(status.last().at(0).toBool(), false);
    QCOMPARE(decode(qrPath()), QStringLiteral("second"));
    // The new lifetime applies: a short one expires.
    w->resetShowQR(QStringLiteral("third"), 1);
    QVERIFY(status.wait(5000));
    // The first code's timer, due before the third's, is gone: the only
    // expiry is the third code's.
    QCOMPARE(status.count(), 4);
    QCOMPARE(status.last().at(0).toBool(), true);
}

void tst_LoginAppQRScanCode::lifetimesAndTokens_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<qint64>("lifetime");
    QTest::addColumn<bool>("shown");

    const QString normal = QStringLiteral("9f3c2a7b1e4d8c6f0a5b3e2d1c7f9a8b");
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    QTest::newRow("lifetime -1") << normal << qint64(-1) << false;
    QTest::newRow("lifetime 0") << normal << qint64(0) << false;
    QTest::newRow("lifetime 1") << normal << qint64(1) << true;
    // Past INT_MAX milliseconds.
    QTest::newRow("lifetime 2147484") << normal << qint64(2147484) << true;
    QTest::newRow("lifetime INT_MAX") << normal << qint64(INT_MAX) << true;
    QTest::newRow("lifetime INT_MIN") << normal << qint64(INT_MIN) << false;
    // Past 32 bits: cut to an int they would read as expired, or as 1 s.
    QTest::newRow("lifetime 2^31") << normal << qint64(2147483648LL) << true;
    QTest::newRow("lifetime 2^32") << normal << qint64(4294967296LL) << true;
    QTest::newRow("lifetime 64-bit maximum") << normal << max << true;
    QTest::newRow("lifetime 1 - 2^32") << normal << qint64(1 - 4294967296LL) << false;
    QTest::newRow("lifetime 64-bit minimum") << normal << min << false;
    QTest::newRow("token with NUL") << QString::fromLatin1("9f3c2a7b\0tail", 13) << qint64(3600) << false;
    QTest::newRow("token with line break") << QStringLiteral("9f3c2a7b\ntail") << qint64(3600) << false;
    QTest::newRow("token with DEL") << QStringLiteral("9f3c2a7b\x7ftail") << qint64(3600) << false;
    QTest::newRow("normal token") << normal << qint64(3600) << true;
}

// A code is either shown with a running expiry (so that log-out and time take
// it away) or not shown at all.
void tst_LoginAppQRScanCode::lifetimesAndTokens()
{
    QFETCH(QString, token);
    QFETCH(qint64, lifetime);
    QFETCH(bool, shown);

    auto w = makeWidget(200);
    auto* button = w->findChild<QPushButton*>("btnQRCodeFresh");
    QSignalSpy status(w.get(), &LoginAppQRScanCode::QRImagStatus);
    w->resetShowQR(QStringLiteral("older-code"), 3600);
    w->resetShowQR(token, lifetime);
    QCOMPARE(status.count(), 2);
    QCOMPARE(status.last().at(0).toBool(), !shown);
    QCOMPARE(button->isVisibleTo(w.get()), !shown);
    if (!shown) {
        // Not valid, so log-out has nothing to take away.
        w->reshowQR();
        QCOMPARE(status.count(), 2);
        return;
    }
    QCOMPARE(decode(qrPath()), token);
    if (lifetime <= 10) {
        QVERIFY(status.wait(int(lifetime) * 1000 + 5000));
    } else {
        // Still valid on the next passes; log-out takes it away.
        QCoreApplication::processEvents();
        QCOMPARE(status.count(), 2);
        w->reshowQR();
    }
    QCOMPARE(status.count(), 3);
    QCOMPARE(status.last().at(0).toBool(), true);
    QVERIFY(button->isVisibleTo(w.get()));
}

void tst_LoginAppQRScanCode::reshowExpiresValidCodeOnly()
{
    auto w = makeWidget(200);
    QSignalSpy status(w.get(), &LoginAppQRScanCode::QRImagStatus);
    w->resetShowQR(QStringLiteral("valid"), 3600);
    QCOMPARE(status.count(), 1);
    w->reshowQR();
    QCOMPARE(status.count(), 2);
    QCOMPARE(status.last().at(0).toBool(), true);
    QVERIFY(w->findChild<QPushButton*>("btnQRCodeFresh")->isVisible());
    // Already expired: nothing more happens.
    w->reshowQR();
    QCOMPARE(status.count(), 2);
}

void tst_LoginAppQRScanCode::refreshButtonAsksForNewCode()
{
    auto w = makeWidget(200);
    QSignalSpy status(w.get(), &LoginAppQRScanCode::QRImagStatus);
    QSignalSpy request(w.get(), &LoginAppQRScanCode::requestQRCode);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* button = w->findChild<QPushButton*>("btnQRCodeFresh");
    QTRY_VERIFY(button->isVisible());
    const int before = status.count();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(request.count(), 1);
    // The click alone changes nothing; only an arriving code does.
    QCOMPARE(status.count(), before);
    QVERIFY(button->isVisible());
}

void tst_LoginAppQRScanCode::unusableCodeShowsExpired_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("blockFile");
    QTest::newRow("empty token") << QString() << false;
    // More than a version 40 symbol holds at level Q: libqrencode gives no symbol.
    QTest::newRow("too long to encode") << QString(4000, QLatin1Char('7')) << false;
    QTest::newRow("picture cannot be written") << QStringLiteral("fresh") << true;
}

void tst_LoginAppQRScanCode::unusableCodeShowsExpired()
{
    QFETCH(QString, token);
    QFETCH(bool, blockFile);
    auto w = makeWidget(200);
    QSignalSpy status(w.get(), &LoginAppQRScanCode::QRImagStatus);
    w->resetShowQR(QStringLiteral("older-code"), 3600);
    QCOMPARE(status.last().at(0).toBool(), false);
    if (blockFile) {
        // A folder in the file's place: it can be neither removed nor written.
        QVERIFY(QFile::remove(qrPath()));
        QVERIFY(QDir().mkpath(qrPath() + "/occupied"));
    }
    w->resetShowQR(token, 3600);
    QCOMPARE(status.last().at(0).toBool(), true);
    QVERIFY(w->findChild<QPushButton*>("btnQRCodeFresh")->isVisible());
    // No timer is left to announce anything later.
    QCoreApplication::processEvents();
    QCOMPARE(status.last().at(0).toBool(), true);
    // A later good code shows again.
    if (blockFile)
        QVERIFY(QDir(qrPath()).removeRecursively());
    w->resetShowQR(QStringLiteral("good"), 3600);
    QCOMPARE(status.last().at(0).toBool(), false);
    QCOMPARE(decode(qrPath()), QStringLiteral("good"));
}

void tst_LoginAppQRScanCode::escapeIsSwallowed()
{
    auto w = makeWidget(200);
    QSignalSpy rejected(w.get(), &QDialog::rejected);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QVERIFY(w->isVisible());
    QCOMPARE(rejected.count(), 0);
}

QTEST_MAIN(tst_LoginAppQRScanCode)
#include "tst_LoginAppQRScanCode.moc"
