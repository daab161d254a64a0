/*
 * Splits one HTTP/1.x request off the front of a connection's byte buffer, waiting while it is
 * incomplete and refusing headers over 64 KiB or bodies over 64 MiB.
 */
#include "HttpRequest.h"

namespace {
const int kMaxHeaderBytes = 64 * 1024;
const qint64 kMaxBodyBytes = 64 * 1024 * 1024;
} // namespace

int HttpRequest::take(QByteArray& buffer, HttpRequest& out)
{
    // Without the blank line ending the headers, more bytes are awaited unless the buffer already
    // exceeds 64 KiB.
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return buffer.size() > kMaxHeaderBytes ? -1 : 0;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    // The request line needs exactly three space-separated parts, as in "GET /a HTTP/1.1".
    if (start.size() != 3 || !start.at(2).startsWith("HTTP/1."))
        return -1;

    HttpRequest request;
    request.method = start.at(0);
    request.target = start.at(1);
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const int colon = line.indexOf(':');
        // A header line with no colon, or with an empty name, makes the request malformed.
        if (colon <= 0)
            return -1;
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    qint64 length = 0;
    if (request.hasHeader("Content-Length")) {
        bool ok = false;
        length = request.header("Content-Length").toLongLong(&ok);
        if (!ok || length < 0 || length > kMaxBodyBytes)
            return -1;
    }
    // A request without Content-Length has an empty body and completes at once.
    if (buffer.size() - (end + 4) < length)
        return 0;
    request.body = buffer.mid(end + 4, int(length));
    // Only this request's bytes go, so a pipelined next request stays in the buffer.
    buffer.remove(0, end + 4 + int(length));
    out = request;
    return 1;
}
