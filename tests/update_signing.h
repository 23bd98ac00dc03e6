// A minisign key pair made by the test, and pre-hashed signatures of
// packages in the base64 file form that release manifests carry.
#pragma once

#include <sodium.h>

#include <string>

namespace tavrin::testing {

// Standard alphabet with padding. The length macro counts the terminating NUL, so the buffer is
// one longer than the text; empty input gives a buffer of 1 and an empty result.
inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Each object makes its own random key pair and id, so a signature from one key does not verify
// under another.
class SigningKey {
 public:
  SigningKey() {
    // A second call in the same process returns 1, not an error, so a test can make several keys.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_, secret_);
    randombytes_buf(id_, sizeof id_);
  }

  // The two-line public-key file, base64.
  std::string public_key() const {
    // 2 + 8 + 32 = 42 bytes. "Ed" marks the key; signatures of a pre-hashed package carry "ED"
    // instead.
    std::string key = "Ed" + std::string(reinterpret_cast<const char*>(id_), 8) +
                      std::string(reinterpret_cast<const char*>(public_), sizeof public_);
    return base64("untrusted comment: minisign public key of a test\n" + base64(key) + "\n");
  }

  // The four-line signature file of `package`, base64, naming `version`.
  std::string sign(const std::string& package, const std::string& version) const {
    // The signature covers this 64-byte BLAKE2b digest, not the package bytes themselves.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                       nullptr, 0);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, digest, sizeof digest, secret_);
    std::string comment = "timestamp:1\tfile:package\tversion:" + version;
    // The second signature covers the first one's raw bytes followed by the comment. That binds
    // the version to this package: changing the comment, or moving it to another signature, breaks
    // verification.
    std::string signed_comment = std::string(reinterpret_cast<const char*>(signature), sizeof signature) + comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                         signed_comment.size(), secret_);
    // The id must equal the one in the public key, since it tells a verifier which key to use.
    std::string line = "ED" + std::string(reinterpret_cast<const char*>(id_), 8) +
                       std::string(reinterpret_cast<const char*>(signature), sizeof signature);
    return base64("untrusted comment: signature from a test key\n" + base64(line) + "\ntrusted comment: " + comment +
                  "\n" + base64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n");
  }

 private:
  unsigned char public_[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_[crypto_sign_SECRETKEYBYTES];
  unsigned char id_[8];
};

}  // namespace tavrin::testing
