// Minisign signatures of update packages: the public key and the signature
// are each the base64 form of their two- and four-line minisign files. Only
// pre-hashed (BLAKE2b-512) signatures are accepted, so a package is checked
// while it streams to disk, never held in memory.
#pragma once

#include <sodium.h>

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::updates {

class PackageHasher {
 public:
  PackageHasher();
  void add(std::string_view chunk);
  // The BLAKE2b-512 digest of everything added; ends the hasher.
  std::string finish();

 private:
  crypto_generichash_state state_;
};

// True when `signature` was made over the package of `digest` with the key
// of `public_key`, and its trusted comment names `version` ("version:…").
bool verify_package_signature(std::string_view public_key, std::string_view signature, const std::string& digest,
                              const std::string& version);

// The base64 text of a file's content; nothing when it is not base64.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace tavrin::updates
