#ifndef HTTPREQUEST_H
#define HTTPREQUEST_H

#include <QByteArray>
#include <QList>
#include <QPair>

// One HTTP/1.1 request as it arrived: headers keep their order and spelling.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; // path and query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray path() const
    {
        const int q = target.indexOf('?');
        return q < 0 ? target : target.left(q);
    }
    // First header of that name, compared without regard to case.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return QByteArray();
    }
    bool hasHeader(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // Parses buffer when it holds a whole request (headers and a body of
    // Content-Length bytes): fills out, removes those bytes and returns 1; 0
    // when more bytes are needed; -1 when the request is malformed.
    static int take(QByteArray& buffer, HttpRequest& out);
};

#endif // HTTPREQUEST_H
