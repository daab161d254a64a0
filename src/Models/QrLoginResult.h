#ifndef QRLOGINRESULT_H
#define QRLOGINRESULT_H

#include <cstdint>
#include <string>

// The account carried by a confirmed QR log-in answer.
struct QrLoginResult
{
    std::string accessToken;
    int64_t expireTime = 0;
    std::string accessId;
    std::string terminalId;
    std::string headUrl;
    std::string nick;
    std::string userId;
    std::string sessionId;
    std::string vcode1;
    std::string vcode2;
};

#endif // QRLOGINRESULT_H
