/*
 * Turns version text into a SemanticVersion, writes it back out and ranks two of them. Parsing
 * works from the right: build metadata after the first '+', then pre-release identifiers after the
 * first remaining '-', then three numbers split at dots. A failure at any stage yields nothing
 * rather than a partial result. Ranking leans on what parsing guarantees, since it compares
 * numeric identifiers as text and needs them free of leading zeros.
 */
#include "desktop_update/semantic_version.h"

#include <charconv>

namespace tavrin::updates {
namespace {

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::uint64_t> numeric(std::string_view text) {
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value too large for 64 bits, such as 18446744073709551616, comes back as a range error and
  // is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::vector<std::string>> identifiers(std::string_view text, bool pre_release) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    auto dot = text.find('.', start);
    // For the last part `dot` is npos, so the count is huge and substr cuts it to the end of the
    // text. A doubled or trailing dot leaves an empty part, which is refused.
    std::string_view part = text.substr(start, dot - start);
    if (part.empty()) return std::nullopt;
    for (char c : part) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return std::nullopt;
    }
    // Leading zeros matter only in a pre-release: "1.0.0-01" fails, "1.0.0+01" parses.
    if (pre_release && is_digits(part) && part.size() > 1 && part.front() == '0') return std::nullopt;
    out.emplace_back(part);
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : ".") + part;
  return out;
}

}  // namespace

std::string SemanticVersion::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + joined(pre_release);
  if (!build.empty()) out += "+" + joined(build);
  return out;
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  // The '+' is handled first because build metadata may hold hyphens: in "1.0.0+a-b", looking for
  // '-' first would take "b" for a pre-release.
  auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    version.build = std::move(*build);
    text = text.substr(0, plus);
  }
  auto hyphen = text.find('-');
  if (hyphen != std::string_view::npos) {
    auto pre = identifiers(text.substr(hyphen + 1), true);
    if (!pre) return std::nullopt;
    version.pre_release = std::move(*pre);
    text = text.substr(0, hyphen);
  }
  auto first = text.find('.');
  auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto major = numeric(text.substr(0, first));
  auto minor = numeric(text.substr(first + 1, second - first - 1));
  auto patch = numeric(text.substr(second + 1));
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A release outranks its own pre-releases, so 1.0.0 against 1.0.0-rc gives 1.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    return a.pre_release.empty() == b.pre_release.empty() ? 0 : a.pre_release.empty() ? 1 : -1;
  }
  for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    bool x_number = is_digits(x);
    bool y_number = is_digits(y);
    if (x_number && y_number) {
      // Without leading zeros the longer digit string is the larger number, so "9" ranks below
      // "10" at any length, with no conversion that could overflow.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (x != y) return x < y ? -1 : 1;
    } else if (x_number != y_number) {
      return x_number ? -1 : 1;
    } else if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  if (a.pre_release.size() == b.pre_release.size()) return 0;
  return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

}  // namespace tavrin::updates
