#ifndef SECRETMASK_H
#define SECRETMASK_H

#include <QString>

#include <string>

// Log lines never carry a secret. A JSON text is parsed and the values of the
// members that hold tokens or session credentials become "***", whatever the
// value's type and however the member's name is escaped; the result is the
// compact form of the masked document, with the app token also masked
// wherever it still appears. A text that is not a JSON object or array is not
// shown at all: only its size is.
QString maskSecrets(const QString& text);
std::string maskSecrets(const std::string& text);

// How much of a body a log line shows.
constexpr int MaxLoggedBodyBytes = 4096;

// maskSecrets(body) cut after its first maxBytes bytes (at a character
// boundary), with the size of the whole body when something was cut.
std::string bodyForLog(const std::string& body, int maxBytes = MaxLoggedBodyBytes);

// A whole secret value for a log line: "***", or "" when there is none (so a
// missing signature still shows).
QString maskedValue(const QString& secret);

#endif // SECRETMASK_H
