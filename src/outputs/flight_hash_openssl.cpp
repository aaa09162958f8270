// SHA-256 of flights from OpenSSL.
#include "outputs/flight_hash.h"

#include <openssl/evp.h>

// Hashes the bytes with a single EVP call and spells the digest as two hex digits per byte, high
// half first, so byte 0x3f becomes "3f".
std::string sha256_hex(const void* data, size_t size) {
    static const char HEX[] = "0123456789abcdef";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1)
        return std::string(64, '0');
    std::string out(2 * length, '0');
    for (unsigned int i = 0; i < length; ++i) {
        out[2 * i] = HEX[digest[i] >> 4];
        out[2 * i + 1] = HEX[digest[i] & 15];
    }
    return out;
}
