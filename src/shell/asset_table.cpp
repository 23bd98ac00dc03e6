/*
 * Looks up a compiled-in file by key and unpacks it on demand. The constructor sorts the entries,
 * and find relies on that order for the binary search that contains and get share. No unpacked
 * bytes are kept, so get decompresses anew at each call, while contains tells only that the key is
 * there.
 */
#include "shell/asset_table.h"

#include <algorithm>

#include <brotli/decode.h>

namespace tavrin::shell {

AssetTable::AssetTable(std::vector<AssetEntry> entries, std::vector<std::string> script_digests)
    : entries_(std::move(entries)), script_digests_(std::move(script_digests)) {
  // The entries are views, so the key texts and compressed bytes must outlive the table.
  std::sort(entries_.begin(), entries_.end(), [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; });
  std::sort(script_digests_.begin(), script_digests_.end());
}

const AssetEntry* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

bool AssetTable::contains(std::string_view key) const { return find(key) != nullptr; }

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry) return std::nullopt;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::size_t available_in = entry->compressed.size();
  const std::uint8_t* next_in = entry->compressed.data();
  std::uint8_t buffer[65536];
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The whole input is available from the start, so the loop repeats only while output outgrows
  // the 64 KiB buffer. A decoder asking for more input has met a cut-off stream, which ends the
  // loop without success.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), buffer, next_out);
  }
  BrotliDecoderDestroyInstance(state);
  // A stream that ends early, has trailing bytes or is corrupt counts as absent.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

std::vector<std::string> AssetTable::inline_script_digests(std::string_view) const { return {}; }

}  // namespace tavrin::shell
