/*
 * Builds request signatures. The parameters are joined in key order into key:value lines, with a
 * body parameter replaced by its SHA-256 hex digest. That text is signed with HMAC-SHA1 under the
 * given key and Base64-encoded. Any failing mbedtls step yields an empty signature, which
 * nuvik_anonymous_signature reports as -4.
 */
#include "Models/AnonymousSignature.h"

#include "Models/SecretMask.h"

#include <QDebug>
#include <QString>

#include <mbedtls/base64.h>
#include <mbedtls/md.h>
#include <mbedtls/sha256.h>

#include <cstdio>

namespace {

// One HMAC-capable message-digest context, freed on every path.
class MdContext
{
public:
    MdContext() { mbedtls_md_init(&m_ctx); }
    ~MdContext() { mbedtls_md_free(&m_ctx); }
    MdContext(const MdContext&) = delete;
    MdContext& operator=(const MdContext&) = delete;

    mbedtls_md_context_t* get() { return &m_ctx; }

private:
    mbedtls_md_context_t m_ctx;
};

} // namespace

// Returns the SHA-256 digest as 64 lowercase hex characters.
std::string sha256Hex(std::string data)
{
    unsigned char digest[32] = {};
    // The last argument 0 selects SHA-256, not SHA-224. The return code is not checked, so a
    // failure would hash to the zeroed digest.
    mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, 0);
    std::string hex;
    hex.reserve(64);
    char pair[3];
    for (unsigned char byte : digest) {
        // snprintf needs room for two digits plus the terminator; only the two digits are
        // appended.
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex.append(pair, 2);
    }
    return hex;
}

std::string HmacEncodeSha1WithBase64(std::string key, std::string message)
{
    MdContext ctx;
    const mbedtls_md_info_t* info = mbedtls_md_info_from_type(MBEDTLS_MD_SHA1);
    // The third argument 1 allocates the HMAC state; without it the hmac calls below would fail.
    if (!info || mbedtls_md_setup(ctx.get(), info, 1) != 0)
        return std::string();

    // A SHA-1 digest is 20 bytes.
    unsigned char digest[20] = {};
    if (mbedtls_md_hmac_starts(ctx.get(), reinterpret_cast<const unsigned char*>(key.data()), key.size()) != 0
        || mbedtls_md_hmac_update(ctx.get(), reinterpret_cast<const unsigned char*>(message.data()), message.size())
               != 0
        || mbedtls_md_hmac_finish(ctx.get(), digest) != 0)
        return std::string();

    // Base64 of 20 bytes is 4 × ceil(20/3) = 28 characters, so 40 bytes leave room for the
    // terminator.
    unsigned char encoded[40] = {};
    size_t written = 0;
    if (mbedtls_base64_encode(encoded, sizeof encoded, &written, digest, sizeof digest) != 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(encoded), written);
}

std::string getStrToSign(std::map<std::string, std::string> params)
{
    // With fewer than four parameters the text is empty.
    if (params.size() < 4) {
        qDebug("%s: param miss 1!\n", "getStrToSign");
        return std::string();
    }

    // std::map keeps keys sorted, so the digest is placed at the sorted position of "payload", not
    // where the body key stood.
    auto bodyItem = params.find("x-corvenix-body");
    if (bodyItem != params.end()) {
        // The body carries the app token.
        qDebug("%s: bodyItem->second=%s\n", "getStrToSign", bodyForLog(bodyItem->second).c_str());
        std::string payload = sha256Hex(bodyItem->second);
        params.erase(bodyItem);
        params.insert({"payload", payload});
    }

    // For example, {"a":"1","b":"2"} gives "a:1\nb:2", with no newline after the last line.
    std::string text;
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (it != params.begin())
            text += '\n';
        text += it->first;
        text += ':';
        text += it->second;
    }
    return text;
}

int nuvik_anonymous_signature(std::map<std::string, std::string> params, std::string key, std::string& signature)
{
    const std::string text = getStrToSign(std::move(params));
    qDebug() << QString::fromStdString(text);
    // An empty signature means some HMAC or Base64 step failed.
    signature = HmacEncodeSha1WithBase64(std::move(key), text);
    if (!signature.empty())
        return 0;
    qDebug("%s:  HmacEncodeSha1WithBase64 fail!\n", "nuvik_anonymous_signature");
    return -4;
}
