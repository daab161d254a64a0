#ifndef LOGINAPPQRSCANCODE_H
#define LOGINAPPQRSCANCODE_H

#include <QDialog>
#include <QString>

#include <string>

class QPixmap;
class QPushButton;

// The log-in QR code: draws the token as a QR symbol into
// "/resource/lvicon/QRCode.png", shows it until it expires, then shows the
// expired picture with a refresh button.
class LoginAppQRScanCode : public QDialog
{
    Q_OBJECT

public:
    LoginAppQRScanCode();
    ~LoginAppQRScanCode() override;

    // Any lifetime is taken; it is shown at most WebApiModel::MaxQrLifetimeMs.
    void resetShowQR(QString token, qint64 expireSeconds);
    void reshowQR();
    void getQRImage(std::string relativePath);
    // A code is on screen and has not expired; false while the expired
    // picture is shown, also for a code that could not be drawn.
    bool showsCode() const { return m_expiryTimerId != 0; }

    static constexpr const char* QRImagePath = "/resource/lvicon/QRCode.png";
    static constexpr const char* ExpiredImagePath = "/resource/lvicon/QRCode-unvalid.png";

signals:
    void requestQRCode();
    void QRImagStatus(bool expired);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showExpired();

    QPushButton* m_refreshButton = nullptr;
    QPixmap* m_picture = nullptr;
    int m_expiryTimerId = 0;
};

#endif // LOGINAPPQRSCANCODE_H
