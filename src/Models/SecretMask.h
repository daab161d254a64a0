#ifndef SECRETMASK_H
#define SECRETMASK_H

#include <QString>

#include <string>

// Log lines keep their shape but never carry a secret: the values of the JSON
// members that hold tokens or session credentials, and the app token wherever
// it appears, become "***".
QString maskSecrets(const QString& text);
std::string maskSecrets(const std::string& text);

// A whole secret value for a log line: "***", or "" when there is none (so a
// missing signature still shows).
QString maskedValue(const QString& secret);

#endif // SECRETMASK_H
