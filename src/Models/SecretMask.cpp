#include "Models/SecretMask.h"

#include "Models/CloudConfig.h"

#include <QRegularExpression>

namespace {

const QString kMask = QStringLiteral("***");

// A string value, possibly cut off at the end of the text, or a bare number.
const QRegularExpression& secretMemberPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"re("(appToken|accessToken|token|sessionId|vcode1|vcode2)"(\s*:\s*)("(?:[^"\\]|\\.)*(?:"|\\?$)|[-+0-9.eE]+))re"));
    return pattern;
}

} // namespace

QString maskSecrets(const QString& text)
{
    QString out = text;
    out.replace(secretMemberPattern(), QStringLiteral("\"\\1\"\\2\"***\""));
    // Also outside JSON, e.g. a body cut short before the member's name.
    const QString configured = CloudConfig::appToken();
    if (!configured.isEmpty())
        out.replace(configured, kMask);
    const QString builtIn = QString::fromLatin1(CloudConfig::DefaultAppToken);
    if (builtIn != configured)
        out.replace(builtIn, kMask);
    return out;
}

std::string maskSecrets(const std::string& text)
{
    return maskSecrets(QString::fromStdString(text)).toStdString();
}

QString maskedValue(const QString& secret)
{
    return secret.isEmpty() ? QString() : kMask;
}
