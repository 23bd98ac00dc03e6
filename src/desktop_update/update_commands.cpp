/*
 * Carries out the check, download and install steps of an update against one shared DesktopUpdates
 * state. A check that finds an update stores it as pending under a fresh random ticket; download
 * attaches the staged package to it, and install uses it up, both finding it by that ticket. A new
 * check drops whatever was pending, so older tickets stop working. Each step takes the permit
 * before it touches the pending update, and problems reach the caller through `fail`.
 */
#include "desktop_update/update_commands.h"

#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <vector>

#include "desktop_update/prerelease_listing.h"
#include "desktop_update/updater.h"
#include "platform/files.h"

namespace tavrin::updates {
namespace {

using Json = shell::Json;
const std::string kBusy = "An update operation is already running.";

using shell::fail;

// The permit, tried without waiting and released on every path.
class Permit {
 public:
  explicit Permit(DesktopUpdates& state) : lock_(state.permit, std::try_to_lock) {
    if (!lock_.owns_lock()) fail(kBusy);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

struct UrlParts {
  std::string scheme, host, port, user, password, fragment, query, path;
};

std::optional<UrlParts> split_url(const std::string& text) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
  // Other schemes parse here too. parse_secure_url is what insists on https; check_release_url
  // does not look at the scheme, which desktop_update_check has tested before calling it.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  auto part = [&](CURLUPart which) {
    char* value = nullptr;
    // A part the address lacks reads as an empty string, the same as one that is present but
    // empty.
    if (curl_url_get(url.get(), which, &value, 0) != CURLUE_OK || !value) return std::string();
    std::string out = value;
    curl_free(value);
    return out;
  };
  return UrlParts{part(CURLUPART_SCHEME), part(CURLUPART_HOST), part(CURLUPART_PORT), part(CURLUPART_USER),
                  part(CURLUPART_PASSWORD), part(CURLUPART_FRAGMENT), part(CURLUPART_QUERY), part(CURLUPART_PATH)};
}

bool is_repository_name(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string trimmed(const std::string& text) {
  const char* kSpace = " \t\r\n\v\f";
  auto start = text.find_first_not_of(kSpace);
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

// The reference points into state.pending, so use it only while holding the Permit and before the
// pending update is reset. `fail` has to throw, as nothing else guards the dereference.
PendingUpdate& pending_with(DesktopUpdates& state, const std::string& ticket, const std::string& refusal) {
  if (!state.pending || state.pending->ticket != ticket) fail(refusal);
  return *state.pending;
}

}  // namespace

bool parse_secure_url(const std::string& text) {
  auto parts = split_url(text);
  // The search for '#' in the raw text also refuses an address ending in a bare '#', whose empty
  // fragment would look like no fragment.
  return parts && parts->scheme == "https" && !parts->host.empty() && parts->user.empty() &&
         parts->password.empty() && parts->fragment.empty() && text.find('#') == std::string::npos;
}

std::optional<std::pair<std::string, std::string>> check_release_url(const UpdateSettings& settings,
                                                                     const std::string& endpoint) {
  auto parts = split_url(endpoint);
  if (!parts || !parts->query.empty()) return std::nullopt;
  std::string authority = parts->host + (parts->port.empty() ? "" : ":" + parts->port);
  if (authority != settings.web_host) return std::nullopt;
  std::vector<std::string> segments;
  // Starting after the leading slash, "/o/r/releases/latest/download/latest.json" splits into
  // exactly the six segments tested below. A trailing slash would add a seventh, empty one and be
  // refused.
  std::size_t start = 1;
  if (parts->path.empty() || parts->path.front() != '/') return std::nullopt;
  while (true) {
    auto slash = parts->path.find('/', start);
    segments.push_back(parts->path.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (segments.size() != 6 || segments[2] != "releases" || segments[3] != "latest" || segments[4] != "download" ||
      segments[5] != "latest.json" || !is_repository_name(segments[0]) || !is_repository_name(segments[1])) {
    return std::nullopt;
  }
  return std::make_pair(segments[0], segments[1]);
}

Json desktop_update_check(DesktopUpdates& state, bool include_prereleases, const std::string& installed_text) {
  Permit permit(state);
  // Dropped before anything below can fail, so no old ticket survives a failed check.
  state.pending.reset();
  const UpdateSettings& settings = state.settings;
  remove_stale_packages(settings);
  Json answer = {{"installed", installed_text}, {"latest", nullptr}, {"ticket", nullptr}, {"unavailable", nullptr}};
  if (settings.package_kind != "appimage") {
    answer["unavailable"] = "Install a packaged Tavrin Animator release to use automatic updates.";
    return answer;
  }
  std::string endpoint = trimmed(settings.endpoint);
  std::string key = trimmed(settings.public_key);
  auto installed = parse_semantic_version(installed_text);
  if (!parse_secure_url(endpoint) || key.empty() || !installed) fail("This build has invalid update settings.");
  std::optional<std::pair<std::string, std::string>> repository;
  // An endpoint outside the release layout gives no repository, and the check then covers that
  // endpoint alone even when prereleases were asked for.
  if (include_prereleases) repository = check_release_url(settings, endpoint);
  CheckOutcome current = run_update_check(settings, endpoint, *installed);
  // With a repository to list, a missing stable manifest is no failure: the search goes on with
  // nothing recorded, so no candidate is ruled out by the comparison below.
  if (current.kind == CheckOutcome::Kind::NoRelease && repository) {
    current = CheckOutcome{CheckOutcome::Kind::NoUpdate, std::nullopt, std::nullopt};
  } else if (current.kind == CheckOutcome::Kind::NoRelease || current.kind == CheckOutcome::Kind::Failure) {
    fail("Could not check the release feed. Try again in a moment.");
  }
  if (repository) {
    auto found = find_newest_prerelease(settings, repository->first, repository->second);
    if (auto* failure = std::get_if<ListingFailure>(&found)) fail(failure->message);
    auto& candidate = std::get<std::optional<Candidate>>(found);
    // A candidate is followed only if it outranks the stable manifest's version. With 1.2.0
    // recorded, 1.2.0-beta.1 is passed over and 1.3.0-beta.1 has its manifest fetched.
    if (candidate && !(current.recorded && !is_newer(candidate->version, *current.recorded))) {
      std::string address = prerelease_manifest_address(settings, repository->first, repository->second, candidate->tag);
      CheckOutcome prerelease = run_update_check(settings, address, *installed);
      if (prerelease.kind == CheckOutcome::Kind::NoRelease || prerelease.kind == CheckOutcome::Kind::Failure) {
        fail("Could not check the prerelease feed. Try again in a moment.");
      }
      // This is exact equality, not precedence: 1.3.0-beta.1+5 and 1.3.0-beta.1+6 rank the same
      // but count as a mismatch here.
      if (!prerelease.recorded || !(*prerelease.recorded == candidate->version)) {
        fail("The prerelease manifest does not match its GitHub tag.");
      }
      current = std::move(prerelease);
    }
  }
  if (current.recorded) answer["latest"] = current.recorded->text();
  if (current.kind == CheckOutcome::Kind::Update) {
    // The manifest chooses this address, so it has to meet the same rules as the endpoint before a
    // ticket is given out.
    if (!parse_secure_url(current.update->url)) fail("The release feed returned an invalid download URL.");
    PendingUpdate pending{platform::random_uuid(), std::move(*current.update), nullptr};
    answer["ticket"] = pending.ticket;
    state.pending = std::move(pending);
  }
  return answer;
}

void desktop_update_download(DesktopUpdates& state, const std::string& ticket,
                             const std::function<void(const Json&)>& progress) {
  Permit permit(state);
  PendingUpdate& pending = pending_with(state, ticket, "Check for updates again before downloading.");
  // Once a package is held, asking again with the same ticket succeeds at once and reports no
  // progress.
  if (pending.package) return;
  auto package = download_package(state.settings, trimmed(state.settings.public_key), pending.update,
                                  [&](std::uint64_t received, std::optional<std::uint64_t> total) {
                                    try {
                                      progress({{"received", received}, {"total", total ? Json(*total) : Json(nullptr)}});
                                    } catch (const std::exception&) {
                                      // A page that stopped listening does not stop the download.
                                    }
                                  });
  // After a failure pending.package is still null and the ticket still valid, so the download can
  // be repeated without a new check.
  if (!package) fail("Could not download or verify the update. Try again.");
  pending.package = std::move(package);
}

std::string desktop_update_install(DesktopUpdates& state, const std::string& ticket) {
  Permit permit(state);
  PendingUpdate& pending = pending_with(state, ticket, "Check for updates again before installing.");
  if (!pending.package) fail("Download the update before installing.");
  InstallOutcome outcome = install_package(state.settings, pending.update, *pending.package);
  // Leaves the pending update in place, so the same ticket can try the install again.
  if (std::holds_alternative<InstallFailed>(outcome)) fail("Could not install the update. Try again.");
  // Both remaining outcomes use up the ticket, including the by-hand one, which is then reported
  // through `fail` with its instructions.
  state.pending.reset();
  if (auto* by_hand = std::get_if<InstallByHand>(&outcome)) fail(by_hand->message);
  return std::get<Installed>(outcome).program;
}

}  // namespace tavrin::updates
