#ifndef PENDINGREQUEST_H
#define PENDINGREQUEST_H

#include <chrono>
#include <functional>
#include <map>
#include <string>

// One queued cloud request.
struct PendingRequest
{
    std::string url;                                             // "https://" + host + path
    std::string body;                                            // posted up to its first NUL byte
    std::function<void(int err, std::string response)> callback; // called once, on the worker
    std::map<std::string, std::string> headers;                  // sent in key byte order, names unchanged
    std::string kind;                                  // lets a caller drop the requests of one kind; empty for none
    std::chrono::steady_clock::time_point notBefore{}; // not sent earlier
    bool headHeld = false;                             // the server may hold its answer back for the whole time-out
};

#endif // PENDINGREQUEST_H
