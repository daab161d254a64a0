#ifndef ANONYMOUSSIGNATURE_H
#define ANONYMOUSSIGNATURE_H

#include <map>
#include <string>

// Signing of the cloud's log-in requests. The signing map is ordered by the
// plain (unsigned) bytes of its keys, which std::string's ordering gives.

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256Hex(std::string data);

// Standard Base64 of HMAC-SHA1(key, message): 28 characters, or empty when the
// digest context cannot be prepared.
std::string HmacEncodeSha1WithBase64(std::string key, std::string message);

// The canonical text: "key:value" lines in map order, the body entry replaced
// by "payload" = sha256Hex(body); empty for fewer than 4 entries.
std::string getStrToSign(std::map<std::string, std::string> params);

// 0 with the signature written, -4 when signing failed (signature empty).
int nuvik_anonymous_signature(std::map<std::string, std::string> params, std::string key, std::string& signature);

#endif // ANONYMOUSSIGNATURE_H
