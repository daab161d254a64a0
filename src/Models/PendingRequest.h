#ifndef PENDINGREQUEST_H
#define PENDINGREQUEST_H

#include <functional>
#include <map>
#include <string>

// One queued cloud request.
struct PendingRequest
{
    std::string url;  // "https://" + host + path
    std::string body; // posted up to its first NUL byte
    std::function<void(int err, std::string response)> callback; // called once, on the worker
    std::map<std::string, std::string> headers; // sent in key byte order, names unchanged
};

#endif // PENDINGREQUEST_H
