/*
 * Finds the highest-versioned usable prerelease by walking the release listing page by page.
 * find_newest_prerelease fetches each page with https_get_text, has parse_release_list turn it
 * into records, lets pick_release choose that page's best, and keeps the best across pages. Inside
 * the parser, malformed data is signalled by throwing Unreadable, which parse_release_list turns
 * into an empty answer. prerelease_manifest_address separately builds the address of a chosen
 * tag's manifest.
 */
#include "desktop_update/prerelease_listing.h"

#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "desktop_update/https_client.h"

namespace tavrin::updates {
namespace {

using Json = nlohmann::json;
constexpr int kDepthLimit = 127;
// Must equal the per_page value in the request, since a shorter page is taken as the last.
constexpr std::size_t kPageSize = 100;

// Thrown by the parsing helpers and caught in parse_release_list, so one bad field makes the whole
// page unreadable.
struct Unreadable {};

// Refuses a listed key given twice in one object and nesting deeper than the limit.
Json parse_listing_json(const std::string& body) {
  static const std::set<std::string> kListed = {"tag_name", "prerelease", "draft", "assets", "name", "state"};
  // One set of seen keys per open object, innermost last, so "name" may occur in two assets but
  // not twice in one.
  std::vector<std::set<std::string>> objects;
  int depth = 0;
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        // Objects and arrays count together: 127 levels pass, the 128th is refused while parsing
        // is still under way.
        if (++depth > kDepthLimit) throw Unreadable{};
        if (event == Json::parse_event_t::object_start) objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        --depth;
        objects.pop_back();
        break;
      case Json::parse_event_t::array_end:
        --depth;
        break;
      case Json::parse_event_t::key: {
        auto key = parsed.get<std::string>();
        // Applies at every level, also in objects that are not read later. Repeats of unlisted
        // keys are let through.
        if (kListed.contains(key) && !objects.back().insert(key).second) throw Unreadable{};
        break;
      }
      default:
        break;
    }
    return true;
  };
  return Json::parse(body, watch);
}

// A record given as an object (any key order, other keys ignored) or as an
// array of its values in the order of `keys`.
std::vector<const Json*> record_values(const Json& record, std::initializer_list<const char*> keys) {
  std::vector<const Json*> values;
  if (record.is_array()) {
    if (record.size() != keys.size()) throw Unreadable{};
    for (const auto& value : record) values.push_back(&value);
  } else if (record.is_object()) {
    for (const char* key : keys) {
      auto it = record.find(key);
      if (it == record.end()) throw Unreadable{};
      values.push_back(&*it);
    }
  } else {
    throw Unreadable{};
  }
  return values;
}

const std::string& text(const Json* value) {
  if (!value->is_string()) throw Unreadable{};
  return value->get_ref<const std::string&>();
}

bool flag(const Json* value) {
  if (!value->is_boolean()) throw Unreadable{};
  return value->get<bool>();
}

// A release without an uploaded "latest.json" is passed over, as its manifest could not be
// fetched.
bool is_usable(const GitHubRelease& release) {
  if (!release.prerelease || release.draft || !parse_release_version(release.tag_name)) return false;
  for (const auto& asset : release.assets) {
    if (asset.name == "latest.json" && asset.state == "uploaded") return true;
  }
  return false;
}

// Bytes outside the kept set become %XX, high half first: "/" is 0x2F and gives "%2F", so a tag
// with a slash stays one path segment. UTF-8 letters are encoded byte by byte, "é" as "%C3%A9".
std::string encode_segment(const std::string& segment) {
  static const std::string kKept = "!$&'()*+,-.;=@_~:";
  std::string out;
  for (unsigned char c : segment) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain || (c < 0x80 && kKept.find(static_cast<char>(c)) != std::string::npos)) {
      out.push_back(static_cast<char>(c));
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += {'%', hex[c >> 4], hex[c & 15]};
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<GitHubRelease>> parse_release_list(const std::string& body) {
  try {
    Json page = parse_listing_json(body);
    if (!page.is_array()) return std::nullopt;
    std::vector<GitHubRelease> releases;
    for (const auto& entry : page) {
      auto values = record_values(entry, {"tag_name", "prerelease", "draft", "assets"});
      GitHubRelease release{text(values[0]), flag(values[1]), flag(values[2]), {}};
      if (!values[3]->is_array()) throw Unreadable{};
      for (const auto& asset : *values[3]) {
        auto fields = record_values(asset, {"name", "state"});
        release.assets.push_back({text(fields[0]), text(fields[1])});
      }
      releases.push_back(std::move(release));
    }
    return releases;
  } catch (const Unreadable&) {
    return std::nullopt;
  } catch (const Json::exception&) {
    // Covers text that is not valid JSON, which the parser reports with its own exception type.
    return std::nullopt;
  }
}

std::optional<SemanticVersion> parse_release_version(const std::string& tag) {
  std::string_view text = tag;
  // Removes a single "v": "v1.2.0" is read as "1.2.0", while "vv1.2.0" still goes on as "v1.2.0".
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return parse_semantic_version(text);
}

std::optional<Candidate> pick_release(const std::vector<GitHubRelease>& page) {
  std::optional<Candidate> best;
  for (const auto& release : page) {
    if (!is_usable(release)) continue;
    // The dereference relies on is_usable having parsed this same tag successfully.
    Candidate candidate{*parse_release_version(release.tag_name), release.tag_name};
    if (!best || compare_precedence(candidate.version, best->version) >= 0) best = std::move(candidate);
  }
  return best;
}

// An answer holding an empty optional means the listing was read but had no usable prerelease;
// ListingFailure means it could not be read. A failure on a later page also discards the candidate
// found so far.
ListingAnswer find_newest_prerelease(const UpdateSettings& settings, const std::string& owner,
                                     const std::string& repository) {
  HttpsOptions options;
  options.timeout = settings.request_timeout;
  options.body_limit = settings.listing_page_limit;
  options.user_agent = "Tavrin-Animator-Updater";
  options.headers.push_back("Accept: application/vnd.github+json");
  options.trusted_certificates = settings.trusted_certificates;
  std::string base = settings.listing_origin + "/repos/" + owner + "/" + repository + "/releases";
  std::optional<Candidate> overall;
  // With the default of 20 pages, at most 2000 releases are looked at; older pages are left unread
  // without an error.
  for (int page = 1; page <= settings.listing_pages; ++page) {
    std::string body;
    HttpsResult result = https_get_text(base + "?per_page=100&page=" + std::to_string(page), options, body);
    if (result.outcome == HttpsResult::Outcome::TooLarge) {
      return ListingFailure{"GitHub returned invalid prerelease information."};
    }
    // HTTP errors arrive as Complete, so the status is tested too, before an error body could be
    // parsed as a listing.
    if (result.outcome != HttpsResult::Outcome::Complete || (result.status >= 400 && result.status <= 599)) {
      return ListingFailure{"Could not check GitHub prereleases. Try again in a moment."};
    }
    auto releases = parse_release_list(body);
    if (!releases) return ListingFailure{"GitHub returned invalid prerelease information."};
    auto best = pick_release(*releases);
    if (best && (!overall || is_newer(best->version, overall->version))) overall = std::move(best);
    // Counts all releases on the page, not just usable ones. With 250 releases the third page has
    // 50 and ends the loop; with exactly 200 an empty third page does.
    if (releases->size() < kPageSize) break;
  }
  return overall;
}

std::string prerelease_manifest_address(const UpdateSettings& settings, const std::string& owner,
                                        const std::string& repository, const std::string& tag) {
  return "https://" + settings.web_host + "/" + encode_segment(owner) + "/" + encode_segment(repository) +
         "/releases/download/" + encode_segment(tag) + "/latest.json";
}

}  // namespace tavrin::updates
