#include "framework/CommonUtils.h"

#include <QNetworkInterface>

#include <sstream>

QString getMacAddress()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack))
            return iface.hardwareAddress();
    }
    return QString();
}

uint64_t stringToUInt64(std::string text)
{
    std::istringstream stream(text);
    stream >> std::ws;
    // Unsigned extraction would accept a sign and wrap "-1" to the largest
    // value; an account id is digits only.
    const int first = stream.peek();
    if (first == '-' || first == '+')
        return 0;
    uint64_t value = 0;
    stream >> value;
    // Overflow sets failbit and yields the maximum; that is not a number we read.
    if (stream.fail())
        return 0;
    return value;
}
