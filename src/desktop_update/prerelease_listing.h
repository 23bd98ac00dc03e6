// The newest prerelease of the program's repository that carries its own
// "latest.json", read from the release-hosting service's listing page by
// page (a bounded number of pages, each body bounded), over HTTPS only.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop_update/desktop_updates_state.h"

namespace tavrin::updates {

struct ReleaseAsset {
  std::string name;
  std::string state;
};

struct GitHubRelease {
  std::string tag_name;
  bool prerelease = false;
  bool draft = false;
  std::vector<ReleaseAsset> assets;
};

struct Candidate {
  SemanticVersion version;
  std::string tag;
};

// One page of the listing; nothing when it is not a readable listing.
std::optional<std::vector<GitHubRelease>> parse_release_list(const std::string& body);

// A tag with at most one leading lower-case "v" read as a version.
std::optional<SemanticVersion> parse_release_version(const std::string& tag);

// The page's newest usable release; on equal precedence the later one.
std::optional<Candidate> pick_release(const std::vector<GitHubRelease>& page);

struct ListingFailure {
  std::string message;
};
using ListingAnswer = std::variant<std::optional<Candidate>, ListingFailure>;

ListingAnswer find_newest_prerelease(const UpdateSettings& settings, const std::string& owner,
                                     const std::string& repository);

// "https://" web host "/" owner "/" repository "/releases/download/" tag "/latest.json",
// every segment percent-encoded.
std::string prerelease_manifest_address(const UpdateSettings& settings, const std::string& owner,
                                        const std::string& repository, const std::string& tag);

}  // namespace tavrin::updates
