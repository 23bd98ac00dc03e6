/*
 * Checks that a package digest was signed by a given key for a given version, using libsodium.
 * PackageHasher builds the digest piece by piece; verify_package_signature then unpacks the key
 * and signature texts, compares their layout and key ids, and verifies two signatures before
 * reading the version from the trusted comment. The entry points that need the library start it
 * through start_sodium.
 */
#include "desktop_update/package_signature.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace tavrin::updates {
namespace {

constexpr std::size_t kKeyIdBytes = 8;

void start_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A throw leaves the once_flag unset, so the next caller tries again.
    if (sodium_init() < 0) throw std::runtime_error("The signature library could not start.");
  });
}

// The views point into the given text, which must outlive them. A final newline adds no empty
// line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Sodium reads fixed sizes here, 64 signature bytes and 32 key bytes, so callers must check both
// lengths first.
bool verify(const std::string& signature, std::string_view message, const std::string& key) {
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

// Compares whole words between spaces or tabs: for version 1.2.0, "version:1.2.0" matches but
// "version:1.2.0-beta" does not.
bool names_version(std::string_view comment, const std::string& version) {
  std::string wanted = "version:" + version;
  std::size_t start = 0;
  while (start <= comment.size()) {
    auto end = comment.find_first_of(" \t", start);
    if (comment.substr(start, end - start) == wanted) return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  start_sodium();
  // Decoded bytes never outnumber the base64 characters, so this size is enough; the real length
  // is set afterwards.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Line breaks inside the text are skipped. As an end pointer is passed, sodium may stop early at
  // a foreign character without failing, hence the check that all text was consumed.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), "\r\n",
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

PackageHasher::PackageHasher() {
  start_sodium();
  crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void PackageHasher::add(std::string_view chunk) {
  crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
}

// Finalizing uses up the state: call this once, after the last add.
std::string PackageHasher::finish() {
  std::string digest(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash_final(&state_, reinterpret_cast<unsigned char*>(digest.data()), digest.size());
  return digest;
}

bool verify_package_signature(std::string_view public_key, std::string_view signature, const std::string& digest,
                              const std::string& version) {
  start_sodium();
  auto key_file = decode_base64(public_key);
  auto signature_file = decode_base64(signature);
  if (!key_file || !signature_file) return false;
  auto key_lines = lines_of(*key_file);
  auto signature_lines = lines_of(*signature_file);
  if (key_lines.size() < 2 || signature_lines.size() < 4) return false;
  auto key = decode_base64(key_lines[1]);
  auto signed_part = decode_base64(signature_lines[1]);
  auto global = decode_base64(signature_lines[3]);
  const std::string_view kTrusted = "trusted comment: ";
  std::string_view comment_line = signature_lines[2];
  // Two algorithm letters, 8 bytes of key id and the 32-byte key: 42 bytes in all. The signature
  // below has 2 + 8 + 64 = 74.
  if (!key || key->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || key->substr(0, 2) != "Ed") return false;
  // "ED" marks a signature over the hash; "Ed" would mean one over the raw package, which a digest
  // cannot verify.
  if (!signed_part || signed_part->size() != 2 + kKeyIdBytes + crypto_sign_BYTES || signed_part->substr(0, 2) != "ED") {
    return false;
  }
  if (!global || global->size() != crypto_sign_BYTES || !comment_line.starts_with(kTrusted)) return false;
  if (key->substr(2, kKeyIdBytes) != signed_part->substr(2, kKeyIdBytes)) return false;
  std::string public_bytes = key->substr(2 + kKeyIdBytes);
  std::string package_signature = signed_part->substr(2 + kKeyIdBytes);
  std::string_view comment = comment_line.substr(kTrusted.size());
  if (!verify(package_signature, digest, public_bytes)) return false;
  // The second signature covers the first one plus the comment, tying them together. Only after it
  // holds may the comment's version be believed, so a correctly signed package of another version
  // is still refused.
  if (!verify(*global, package_signature + std::string(comment), public_bytes)) return false;
  return names_version(comment, version);
}

}  // namespace tavrin::updates
