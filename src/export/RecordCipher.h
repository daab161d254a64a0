#ifndef RECORDCIPHER_H
#define RECORDCIPHER_H

#include <mbedtls/aes.h>

#include <cstddef>
#include <cstdint>
#include <string>

// AES-128-ECB over the whole 16-byte blocks of a record payload, keyed with
// the MD5 digest of the account id text. The cameras encipher; the export
// deciphers. The context is set up once per join and freed with the object.
class RecordCipher
{
public:
    enum class Direction { Decrypt, Encrypt };

    RecordCipher(const std::string& accountId, Direction direction);
    ~RecordCipher();
    RecordCipher(const RecordCipher&) = delete;
    RecordCipher& operator=(const RecordCipher&) = delete;

    bool isValid() const { return m_valid; }

    // Transforms every whole block in place; the last (size % 16) bytes stay.
    bool transformInPlace(uint8_t* data, size_t size) const;

    // Which packets of a piece carry enciphered payloads: every packet of the
    // selected audio stream, and the packets of the selected video stream whose
    // flags are exactly the key-frame flag.
    static bool isEnciphered(int streamIndex, int flags, int videoIndex, int audioIndex);

    // The 16-byte key: MD5 over the bytes of the account id text.
    static bool deriveKey(const std::string& accountId, unsigned char key[16]);

private:
    mutable mbedtls_aes_context m_aes;
    int m_mode;
    bool m_valid = false;
};

#endif // RECORDCIPHER_H
