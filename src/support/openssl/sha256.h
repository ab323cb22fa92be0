#pragma once
// SHA-256 over OpenSSL's EVP interface.
#include <memory>
#include <string>
#include <string_view>

#include <openssl/evp.h>

namespace tavro::crypto {

class Sha256 {
  public:
    Sha256();
    void update(std::string_view bytes);
    // 64 lowercase hexadecimal digits; the object is spent afterwards.
    std::string hex_digest();

  private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

inline std::string sha256_hex(std::string_view bytes) {
    Sha256 h;
    h.update(bytes);
    return h.hex_digest();
}

}  // namespace tavro::crypto
