/*
 * Builds one AES context from the account id and runs it block by block over packet payloads. The
 * constructor derives the key and then sets it for the chosen direction. Only when both steps
 * succeed does transformInPlace do any work; otherwise every call returns false.
 */
#include "export/RecordCipher.h"

#include <mbedtls/md5.h>

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

// Owns the MD5 context so it is freed on every exit of deriveKey, including a failure partway
// through the && chain. Copying is deleted so the context is freed exactly once.
class Md5Context
{
public:
    Md5Context() { mbedtls_md5_init(&m_ctx); }
    ~Md5Context() { mbedtls_md5_free(&m_ctx); }
    Md5Context(const Md5Context&) = delete;
    Md5Context& operator=(const Md5Context&) = delete;
    mbedtls_md5_context* get() { return &m_ctx; }

private:
    mbedtls_md5_context m_ctx;
};

} // namespace

RecordCipher::RecordCipher(const std::string& accountId, Direction direction)
    : m_mode(direction == Direction::Decrypt ? MBEDTLS_AES_DECRYPT : MBEDTLS_AES_ENCRYPT)
{
    mbedtls_aes_init(&m_aes);
    unsigned char key[16];
    // A failed derivation returns before any key is set, so m_valid stays false.
    if (!deriveKey(accountId, key))
        return;
    const int ret = direction == Direction::Decrypt ? mbedtls_aes_setkey_dec(&m_aes, key, 128)
                                                    : mbedtls_aes_setkey_enc(&m_aes, key, 128);
    m_valid = ret == 0;
}

RecordCipher::~RecordCipher()
{
    mbedtls_aes_free(&m_aes);
}

bool RecordCipher::deriveKey(const std::string& accountId, unsigned char key[16])
{
    Md5Context md5;
    return mbedtls_md5_starts_ret(md5.get()) == 0
           && mbedtls_md5_update_ret(md5.get(), reinterpret_cast<const unsigned char*>(accountId.data()),
                                     accountId.size())
                  == 0
           && mbedtls_md5_finish_ret(md5.get(), key) == 0;
}

bool RecordCipher::transformInPlace(uint8_t* data, size_t size) const
{
    if (!m_valid)
        return false;
    // For example, 37 bytes give 2 blocks, and bytes 32 to 36 are left as they are.
    const size_t blocks = size / 16;
    for (size_t i = 0; i < blocks; ++i) {
        unsigned char* block = data + i * 16;
        // mbed TLS allows input and output to be the same buffer.
        if (mbedtls_aes_crypt_ecb(&m_aes, m_mode, block, block) != 0)
            return false;
    }
    return true;
}

bool RecordCipher::isEnciphered(int streamIndex, int flags, int videoIndex, int audioIndex)
{
    // Checked first so that a missing stream index of -1 never matches an audioIndex or videoIndex
    // that is also -1.
    if (streamIndex < 0)
        return false;
    if (streamIndex == audioIndex)
        return true;
    return streamIndex == videoIndex && flags == AV_PKT_FLAG_KEY;
}
