#ifndef TIMEZONEGUARD_H
#define TIMEZONEGUARD_H

// Puts the process in another time zone while alive, and back in UTC after:
// for tests whose program runs in UTC otherwise.

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

class TimeZoneGuard
{
public:
    explicit TimeZoneGuard(const QByteArray& zone)
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneGuard()
    {
        qputenv("TZ", "UTC");
        tzset();
    }
    TimeZoneGuard(const TimeZoneGuard&) = delete;
    TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;
};

#endif // TIMEZONEGUARD_H
