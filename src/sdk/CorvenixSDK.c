#include "CorvenixSDK.h"

#include <mbedtls/sha256.h>

#include <string.h>

/* Derivation of the stand-in (deterministic, no state, no I/O):
 *   access id = "anon-" + the first 16 bytes of
 *               SHA-256("CorvenixSDK/anonymous-access-id/" + input)
 *               as 32 lower-case hex digits (37 characters in all);
 *   key       = SHA-256("CorvenixSDK/anonymous-key/" + input)
 *               as 64 lower-case hex digits.
 * The same input always gives the same pair, so a test server that calls this
 * library with the client's input checks the client's signatures. */

static const char kIdLabel[] = "CorvenixSDK/anonymous-access-id/";
static const char kKeyLabel[] = "CorvenixSDK/anonymous-key/";

static int labelled_digest(const char* label, const char* input, unsigned char out[32])
{
    mbedtls_sha256_context ctx;
    int rc;
    mbedtls_sha256_init(&ctx);
    rc = mbedtls_sha256_starts_ret(&ctx, 0);
    if (rc == 0)
        rc = mbedtls_sha256_update_ret(&ctx, (const unsigned char*)label, strlen(label));
    if (rc == 0)
        rc = mbedtls_sha256_update_ret(&ctx, (const unsigned char*)input, strlen(input));
    if (rc == 0)
        rc = mbedtls_sha256_finish_ret(&ctx, out);
    mbedtls_sha256_free(&ctx);
    return rc;
}

static void to_hex(const unsigned char* bytes, size_t count, char* out)
{
    static const char digits[] = "0123456789abcdef";
    size_t i;
    for (i = 0; i < count; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    out[2 * count] = '\0';
}

int cx_gen_sdk_anonymous_secure_key(const char* appIdAndVersion, char* accessIdOut, char* keyOut)
{
    unsigned char idDigest[32];
    unsigned char keyDigest[32];
    if (!appIdAndVersion || !accessIdOut || !keyOut)
        return -1;
    if (labelled_digest(kIdLabel, appIdAndVersion, idDigest) != 0
        || labelled_digest(kKeyLabel, appIdAndVersion, keyDigest) != 0)
        return -1;
    memcpy(accessIdOut, "anon-", 5);
    to_hex(idDigest, 16, accessIdOut + 5);
    to_hex(keyDigest, 32, keyOut);
    return 0;
}
