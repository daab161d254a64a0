/*
 * Turns text bound for a log into a form without credentials. A JSON object or array is rebuilt
 * member by member, and at any depth the value of each member with a credential name becomes
 * kMask. The result is serialized compactly, then the app token's literal text is replaced
 * wherever it still appears. bodyForLog caps the masked result in bytes, and maskedValue hides one
 * value whole.
 */
#include "Models/SecretMask.h"

#include "Models/CloudConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

const QString kMask = QStringLiteral("***");

bool isSecretMember(const QString& name)
{
    // Names are compared case-insensitively, so "AppToken" or "TOKEN" match too, and the whole
    // value is replaced whether it is a string, number, object or array.
    static const char* const names[] = {"appToken", "accessToken", "token", "sessionId", "vcode1", "vcode2"};
    for (const char* secret : names)
        if (name.compare(QLatin1String(secret), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Declared ahead because masked and the two container walkers call each other to descend through
// nested levels.
QJsonValue masked(const QJsonValue& value);

QJsonObject maskedObject(const QJsonObject& object)
{
    QJsonObject out;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        out.insert(it.key(), isSecretMember(it.key()) ? QJsonValue(kMask) : masked(it.value()));
    return out;
}

QJsonArray maskedArray(const QJsonArray& array)
{
    QJsonArray out;
    for (const QJsonValue& v : array)
        out.append(masked(v));
    return out;
}

QJsonValue masked(const QJsonValue& value)
{
    if (value.isObject())
        return maskedObject(value.toObject());
    if (value.isArray())
        return maskedArray(value.toArray());
    // Strings, numbers, booleans and null under a name that is not secret pass through unchanged.
    return value;
}

QString notShown(int bytes)
{
    return QStringLiteral("(not JSON, %1 bytes, not shown)").arg(bytes);
}

} // namespace

QString maskSecrets(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty())
        return QString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    // A bare scalar such as "42" parses without error but is handled like non-JSON, so only its
    // UTF-8 size is reported.
    if (error.error != QJsonParseError::NoError || (!doc.isObject() && !doc.isArray()))
        return notShown(utf8.size());
    const QJsonDocument out = doc.isObject() ? QJsonDocument(maskedObject(doc.object()))
                                             : QJsonDocument(maskedArray(doc.array()));
    QString shown = QString::fromUtf8(out.toJson(QJsonDocument::Compact));
    // Also inside other members' values.
    const QString configured = CloudConfig::appToken();
    if (!configured.isEmpty())
        shown.replace(configured, kMask);
    const QString builtIn = QString::fromLatin1(CloudConfig::DefaultAppToken);
    // When the built-in token equals the configured one, it was already replaced above.
    if (builtIn != configured)
        shown.replace(builtIn, kMask);
    return shown;
}

std::string maskSecrets(const std::string& text)
{
    return maskSecrets(QString::fromStdString(text)).toStdString();
}

std::string bodyForLog(const std::string& body, int maxBytes)
{
    std::string shown = maskSecrets(body);
    if (maxBytes < 0 || shown.size() <= size_t(maxBytes))
        return shown;
    size_t cut = size_t(maxBytes);
    // Back to the start of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
        --cut;
    shown.resize(cut);
    // The size reported is that of the raw body, before masking.
    return shown + "... (" + std::to_string(body.size()) + " bytes)";
}

QString maskedValue(const QString& secret)
{
    return secret.isEmpty() ? QString() : kMask;
}
