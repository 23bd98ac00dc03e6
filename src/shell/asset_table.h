// The front end's files compiled into the executable: each entry a brotli
// stream, looked up by exact key ("/index.html"), plus the SHA-256 digests of
// every script file for the pages' security policy.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::shell {

struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

class AssetTable {
 public:
  // Entries must be sorted by key; digests in ascending byte order.
  AssetTable(std::vector<AssetEntry> entries, std::vector<std::string> script_digests);

  // The uncompressed bytes, or nothing when the key is absent or does not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  bool contains(std::string_view key) const;
  const std::vector<std::string>& script_digests() const { return script_digests_; }
  // Digests of a page's inline scripts: the pages load scripts from files only.
  std::vector<std::string> inline_script_digests(std::string_view page_key) const;
  std::size_t size() const { return entries_.size(); }
  const std::vector<AssetEntry>& entries() const { return entries_; }

 private:
  const AssetEntry* find(std::string_view key) const;
  std::vector<AssetEntry> entries_;
  std::vector<std::string> script_digests_;
};

// The table built into this executable (generated at build time).
const AssetTable& embedded_assets();

}  // namespace tavrin::shell
