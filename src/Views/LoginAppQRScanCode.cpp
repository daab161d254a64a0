/*
 * Turns a log-in token into a QR symbol and shows it until a timer runs out. resetShowQR checks
 * the token and its lifetime, starts the expiry timer and encodes the token with libqrencode. It
 * then paints the modules into an image the widget's size, saves it under the application folder
 * and loads it back through getQRImage. Every failure, and the timer's end, goes through
 * showExpired, which kills the timer and loads the expired picture. So m_expiryTimerId stays
 * nonzero only for a code that was drawn. paintEvent stretches m_picture over the widget.
 */
#include "Views/LoginAppQRScanCode.h"

#include "Models/WebApiModel.h"
#include "Views/CustomComponents/StyleSheetLoader.h"
#include "platform/AppPaths.h"

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <qrencode.h>

#include <memory>

namespace {

struct QRcodeDeleter
{
    // Lets unique_ptr free the symbol with the library's own function on every return path.
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

LoginAppQRScanCode::LoginAppQRScanCode()
    : QDialog(nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // The sheet also gives the widget its size.
    loadStyleSheet(this, QStringLiteral("LoginAppQRScanCode"));
    installEventFilter(this);

    m_refreshButton = new QPushButton(this);
    m_refreshButton->setObjectName(QStringLiteral("btnQRCodeFresh"));
    m_refreshButton->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_refreshButton, 0, Qt::AlignCenter);

    // The button only asks for a new code; the new token comes back through resetShowQR.
    connect(m_refreshButton, &QPushButton::clicked, this, [this]() { emit requestQRCode(); });
}

LoginAppQRScanCode::~LoginAppQRScanCode()
{
    if (m_expiryTimerId != 0)
        killTimer(m_expiryTimerId);
    delete m_picture;
}

void LoginAppQRScanCode::resetShowQR(QString token, qint64 expireSeconds)
{
    qDebug("%s: expireTime=%lld\n", "LoginAppQRScanCode::resetShowQR", static_cast<long long>(expireSeconds));
    // Cancels the previous code's expiry first, so it cannot expire the new one.
    if (m_expiryTimerId != 0)
        killTimer(m_expiryTimerId);
    m_expiryTimerId = 0;

    // A code that cannot be shown must not leave the previous one on screen
    // as if it were still valid: the user would scan a stale code.
    if (token.isEmpty()) {
        qDebug("%s: error: qrCode is empty()!\n", "LoginAppQRScanCode::resetShowQR");
        showExpired();
        return;
    }
    // libqrencode stops at a NUL, and a phone reading back a control
    // character would not send the cloud this token.
    if (!WebApiModel::isUsableQrToken(token)) {
        qDebug("%s: error: the code holds control characters\n", "LoginAppQRScanCode::resetShowQR");
        showExpired();
        return;
    }
    const qint64 lifetimeMs = WebApiModel::qrLifetimeMs(expireSeconds);
    if (lifetimeMs <= 0) {
        qDebug("%s: the code has expired already\n", "LoginAppQRScanCode::resetShowQR");
        showExpired();
        return;
    }

    // Started before encoding. Each later failure calls showExpired, which kills it again, so
    // showsCode ends true only for a code that was drawn and loaded.
    m_expiryTimerId = startTimer(int(lifetimeMs), Qt::CoarseTimer);

    const QByteArray utf8 = token.toUtf8();
    // Asks for at least version 2, 8-bit mode, level Q error correction and case sensitivity.
    // Longer tokens get a larger version, and a null result means encoding failed.
    std::unique_ptr<QRcode, QRcodeDeleter> symbol(QRcode_encodeString(utf8.constData(), 2, QR_ECLEVEL_Q, QR_MODE_8, 1));
    if (!symbol) {
        qDebug("%s: error: the code cannot be encoded\n", "LoginAppQRScanCode::resetShowQR");
        showExpired();
        return;
    }

    const int w = width();
    const int h = height();
    qDebug() << "temp_width=" << w << ";temp_height=" << h;
    // Modules per side, at least 25 for version 2.
    int n = symbol->width;
    if (n <= 0)
        n = 1;

    QImage image(w, h, QImage::Format_ARGB32);
    {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        painter.drawRect(0, 0, w, h);
        painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
        // Fractional module sizes, so the symbol fills the image edge to edge.
        const double mw = double(w) / n;
        const double mh = double(h) / n;
        for (int i = 0; i < n && i < symbol->width; ++i) {
            for (int j = 0; j < n && j < symbol->width; ++j) {
                // Bit 0 of each data byte marks a dark module.
                if (symbol->data[i * symbol->width + j] & 0x01)
                    painter.drawRect(QRectF(j * mw, i * mh, mw, mh));
            }
        }
    }

    const QString path = appDirPath() + QLatin1String(QRImagePath);
    // Removing the old file first means a failed save cannot leave an earlier code there for a
    // later load.
    QFile::remove(path);
    if (!image.save(path)) {
        // Whatever the file still holds is not this code.
        qDebug("%s: error: cannot write %s\n", "LoginAppQRScanCode::resetShowQR", QRImagePath);
        showExpired();
        return;
    }
    // Reads back the file just written; this also hides the refresh button and reports a live
    // code.
    getQRImage(QRImagePath);
    if (m_picture->isNull()) {
        showExpired();
        return;
    }
    repaint();
}

void LoginAppQRScanCode::reshowQR()
{
    // Only a code still on screen is replaced by the expired picture; otherwise nothing changes.
    if (m_expiryTimerId == 0)
        return;
    showExpired();
}

void LoginAppQRScanCode::showExpired()
{
    if (m_expiryTimerId != 0)
        killTimer(m_expiryTimerId);
    m_expiryTimerId = 0;
    getQRImage(ExpiredImagePath);
    repaint();
}

void LoginAppQRScanCode::getQRImage(std::string relativePath)
{
    if (relativePath == ExpiredImagePath) {
        emit QRImagStatus(true);
        m_refreshButton->show();
    } else {
        emit QRImagStatus(false);
        m_refreshButton->hide();
    }
    qDebug("%s: _isFirst=%d path=%s\n", "LoginAppQRScanCode::getQRImage", 0, relativePath.c_str());
    delete m_picture;
    // The old pixmap is freed first. A missing file gives a null pixmap, which resetShowQR checks.
    m_picture = new QPixmap(appDirPath() + QString::fromStdString(relativePath));
}

bool LoginAppQRScanCode::eventFilter(QObject* watched, QEvent* event)
{
    return QDialog::eventFilter(watched, event);
}

void LoginAppQRScanCode::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_expiryTimerId || m_expiryTimerId == 0)
        return;
    showExpired();
}

void LoginAppQRScanCode::keyPressEvent(QKeyEvent* event)
{
    // Escape is accepted and dropped, so QDialog's default handling cannot reject and close the
    // dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginAppQRScanCode::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // Before any code has been set, the first paint loads the expired picture so there is
    // something to draw.
    if (!m_picture)
        getQRImage(ExpiredImagePath);
    QPainter painter(this);
    painter.drawPixmap(rect(), *m_picture);
}
