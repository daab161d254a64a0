#ifndef WEBAPIMODEL_H
#define WEBAPIMODEL_H

#include <QString>

#include <mutex>

// The process-wide cloud account: the logged-in account and the state of the
// running QR log-in. Every reader and writer takes lock.
class WebApiModel
{
public:
    static WebApiModel* getInstance();

    std::recursive_mutex lock;
    int apiVersion = 10;
    int appVersion = 10;
    QString accessId;
    QString terminalId;
    QString userId;
    QString accessToken;
    QString nick;
    QString headUrl;
    QString m_queryLoginByQrUrl;
    QString topic;
    QString qrToken;
    int expireSecond = 0;

private:
    WebApiModel() = default;
};

#endif // WEBAPIMODEL_H
