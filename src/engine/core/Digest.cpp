// Digests on OpenSSL's EVP interface.
#include "platform/Digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace Digest {

std::string Sha256Hex(std::string_view bytes) {
    // The digest needs none of the system's OpenSSL configuration, whose reading is most of a
    // first digest's cost (and the save is digested before the first frame), nor OpenSSL's
    // clean-up at exit: the process is ending anyway.
    static const bool ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    (void)ready;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0xF]);
    }
    return out;
}

}  // namespace Digest
