// Semantic versions (SemVer 2.0.0): reading, precedence and exact equality.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::updates {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  std::string text() const;
  // All five parts equal, build metadata included.
  bool operator==(const SemanticVersion&) const = default;
};

std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Negative, zero or positive by precedence; build metadata takes no part.
int compare_precedence(const SemanticVersion& a, const SemanticVersion& b);
inline bool is_newer(const SemanticVersion& candidate, const SemanticVersion& than) {
  return compare_precedence(candidate, than) > 0;
}

}  // namespace tavrin::updates
