/*
 * Does the network and file work of an update: reads a manifest and judges its version, streams a
 * package into a locked part file, and puts that package in place of the program's file. The
 * UpdateRecord from a check drives the download, which hashes bytes as it writes them and returns
 * a StagedPackage only after size and signature have passed. Installing either replaces the
 * program or leaves the package under a lasting name for the user. Part files share a name pattern
 * and a lock, by which a later run tells leftovers from files in use.
 */
#include "desktop_update/updater.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "config/app_context.h"
#include "desktop_update/https_client.h"
#include "desktop_update/package_signature.h"
#include "main/path_text.h"
#include "platform/environment.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/folder_entries.h"
#include "platform/user_folders.h"

namespace tavrin::updates {
namespace fs = std::filesystem;
namespace {

using Json = nlohmann::json;
constexpr const char* kUserAgent = "Tavrin-Animator-Updater";
// Progress is told about once per half mebibyte.
constexpr std::uint64_t kProgressStep = 512 * 1024;

HttpsOptions request_options(const UpdateSettings& settings, std::chrono::milliseconds timeout, std::uint64_t limit) {
  HttpsOptions options;
  options.timeout = timeout;
  options.body_limit = limit;
  options.user_agent = kUserAgent;
  options.trusted_certificates = settings.trusted_certificates;
  return options;
}

// The record is all or nothing: a missing platform, a field of the wrong type, or a negative or
// fractional size gives nothing, which run_update_check reports as a failure.
std::optional<UpdateRecord> read_platform_entry(const Json& manifest, const UpdateSettings& settings,
                                                const SemanticVersion& version) {
  if (!manifest.contains("platforms") || !manifest["platforms"].is_object()) return std::nullopt;
  const Json& platforms = manifest["platforms"];
  if (!platforms.contains(settings.platform) || !platforms[settings.platform].is_object()) return std::nullopt;
  const Json& entry = platforms[settings.platform];
  if (!entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature") ||
      !entry["signature"].is_string() || !entry.contains("size") || !entry["size"].is_number_unsigned()) {
    return std::nullopt;
  }
  return UpdateRecord{version, entry["url"].get<std::string>(), entry["signature"].get<std::string>(),
                      entry["size"].get<std::uint64_t>()};
}

std::string staging_folder(const UpdateSettings& settings) {
  if (!settings.staging_folder.empty()) return settings.staging_folder;
  return platform::user_cache_folder() + "/" + config::kIdentifier + "/updates";
}

// Matches the names download_package makes, such as "package-Ab3dE5gH7jK9.part": 8 fixed
// characters, 12 random ones and 5 fixed, 25 in all. Change both together, or leftovers will no
// longer be recognised.
bool is_part_name(std::string_view name) {
  constexpr std::string_view kStart = "package-", kEnd = ".part";
  constexpr std::size_t kRandom = 12;
  if (name.size() != kStart.size() + kRandom + kEnd.size() || !name.starts_with(kStart) || !name.ends_with(kEnd)) {
    return false;
  }
  for (char c : name.substr(kStart.size(), kRandom)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// A configured target wins. Next comes APPIMAGE, which the AppImage runtime sets to the image
// file, because the running executable itself sits inside a temporary mount. An empty result makes
// install_package fail.
std::string program_file(const UpdateSettings& settings) {
  if (!settings.install_target.empty()) return settings.install_target;
  if (auto image = platform::environment_value("APPIMAGE"); image && !image->empty()) return *image;
  return platform::executable_path().value_or("");
}


// Copies the package beside the program and moves it over the program's
// file in one step; false when the folder cannot be written.
bool replace_program(const std::string& package, const fs::path& program) {
  // Opened outside the try block: if this throws there is no staged file to clean up, and the
  // error goes straight to the caller.
  platform::UniqueFd folder = platform::open_folder(program.parent_path().string());
  // The copy is staged in the program's own folder because a rename replaces a file in one step
  // only within a file system, and the staging folder may be on another.
  std::string staged = ".tavrin-update-" + platform::random_alphanumeric(8);
  try {
    platform::UniqueFd source = platform::open_folder(fs::path(package).parent_path().string());
    platform::UniqueFd from = platform::open_for_reading_at(source.get(), fs::path(package).filename().string());
    platform::UniqueFd to = platform::create_new_file_at(folder.get(), staged, 0755);
    while (true) {
      std::string chunk = platform::read_up_to(from.get(), 1 << 20);
      if (chunk.empty()) break;
      platform::write_all(to.get(), chunk);
    }
    // The umask can narrow the mode asked for at creation, so it is set again on the open file.
    platform::set_mode(to.get(), 0755);
    // The contents are flushed before the rename, so that a crash does not leave the program's
    // name on a partly written file.
    platform::sync(to.get());
    platform::move_replace(folder.get(), staged, folder.get(), program.filename().string());
    return true;
  } catch (const platform::OsError&) {
    try {
      platform::remove_file_at(folder.get(), staged);
    } catch (const platform::OsError&) {
    }
    // The first error travels on, since install_package reads its code to tell a folder it may not
    // write from other failures. An error from the clean-up above is swallowed so that it cannot
    // take its place.
    throw;
  }
}

}  // namespace

void remove_stale_packages(const UpdateSettings& settings) {
  try {
    platform::UniqueFd folder = platform::open_folder(staging_folder(settings));
    for (const auto& entry : platform::list_folder_fd(folder.get())) {
      if (entry.kind != platform::EntryKind::File || !is_part_name(entry.name)) continue;
      // A try of its own for each entry keeps one unreadable file from ending the whole sweep.
      try {
        // Opened without following a link, locked, and removed only while
        // its name still leads to the file that was locked.
        platform::UniqueFd part = platform::open_for_update_at(folder.get(), entry.name);
        if (!platform::try_lock_whole_file(part.get())) continue;
        if (platform::identity_at(folder.get(), entry.name) != platform::identity_of(part.get())) continue;
        platform::remove_file_at(folder.get(), entry.name);
      } catch (const platform::OsError&) {
      }
    }
  } catch (const platform::OsError&) {
    // No staging folder yet, or none that can be read: nothing to clear.
  }
}

StagedPackage::~StagedPackage() {
  // A package not marked as kept takes its file with it. Removal errors are dropped, as a
  // destructor must not throw.
  if (kept_) return;
  std::error_code ignored;
  fs::remove(path_, ignored);
}

CheckOutcome run_update_check(const UpdateSettings& settings, const std::string& endpoint,
                              const SemanticVersion& installed) {
  // The kind starts as Failure, so each bare return below reports one: an incomplete transfer, a
  // body that is not the expected JSON, or a version that does not parse.
  CheckOutcome outcome;
  std::string body;
  HttpsResult result = https_get_text(endpoint, request_options(settings, settings.request_timeout,
                                                                settings.manifest_limit), body);
  if (result.outcome != HttpsResult::Outcome::Complete) return outcome;
  // Tested before the range check, because 204 lies within 200 to 299 but brings no body to parse.
  if (result.status == 204) {
    outcome.kind = CheckOutcome::Kind::NoUpdate;
    return outcome;
  }
  if (result.status < 200 || result.status > 299) {
    outcome.kind = CheckOutcome::Kind::NoRelease;
    return outcome;
  }
  Json manifest = Json::parse(body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object() || !manifest.contains("version") ||
      !manifest["version"].is_string()) {
    return outcome;
  }
  std::string text = manifest["version"].get<std::string>();
  // One leading "v" is dropped, so "v1.4.0" reads as 1.4.0, while "vv1.4.0" still fails to parse.
  if (text.starts_with("v")) text.erase(0, 1);
  auto version = parse_semantic_version(text);
  if (!version) return outcome;
  // Recorded even when it is not newer: desktop_update_check measures prereleases against it and
  // reports it as the latest version.
  outcome.recorded = version;
  if (!is_newer(*version, installed)) {
    outcome.kind = CheckOutcome::Kind::NoUpdate;
    return outcome;
  }
  outcome.update = read_platform_entry(manifest, settings, *version);
  outcome.kind = outcome.update ? CheckOutcome::Kind::Update : CheckOutcome::Kind::Failure;
  return outcome;
}

std::shared_ptr<StagedPackage> download_package(const UpdateSettings& settings, const std::string& public_key,
                                                const UpdateRecord& update, const ProgressSink& progress) {
  // The manifest's size bounds the body; a size beyond the program's own
  // limit is refused before anything is fetched.
  if (update.size == 0 || update.size > settings.package_limit) return nullptr;
  // Filled in before the transfer starts so that it owns the part file: each failure return after
  // that drops the only reference, and the destructor deletes the file.
  std::shared_ptr<StagedPackage> package;
  platform::UniqueFd file;
  try {
    std::string folder = staging_folder(settings);
    fs::create_directories(folder);
    remove_stale_packages(settings);
    platform::UniqueFd held = platform::open_folder(folder);
    std::string name = "package-" + platform::random_alphanumeric(12) + ".part";
    file = platform::create_new_file_at(held.get(), name, 0600);
    // Locked at once, and still under its name: a run clearing leftovers
    // meanwhile would have taken it.
    if (!platform::try_lock_whole_file(file.get()) ||
        platform::identity_at(held.get(), name) != platform::identity_of(file.get())) {
      return nullptr;
    }
    package = std::make_shared<StagedPackage>(folder + "/" + name, platform::duplicate(file.get()));
  } catch (const std::exception&) {
    return nullptr;
  }
  HttpsOptions options = request_options(settings, settings.download_timeout, update.size);
  options.headers.push_back("Accept: application/octet-stream");
  PackageHasher hasher;
  std::uint64_t received = 0;
  std::uint64_t last_sent = 0;
  std::optional<std::uint64_t> total;
  bool write_failed = false;
  HttpsSink sink;
  sink.start = [&](long status, std::optional<std::uint64_t> length) {
    total = length;
    // An announced length that differs from the manifest's size is refused before a byte is
    // written. A response without a length may go on, and the byte count after the transfer
    // settles it.
    return status >= 200 && status <= 299 && (!length || *length == update.size);
  };
  sink.chunk = [&](std::string_view chunk) {
    received += chunk.size();
    // Reports the first chunk, then each time at least 524288 more bytes have arrived, then the
    // end if the total is known. Without a total, the last bytes may go unreported.
    if (last_sent == 0 || received - last_sent >= kProgressStep || (total && received == *total)) {
      progress(received, total);
      last_sent = received;
    }
    try {
      platform::write_all(file.get(), chunk);
    } catch (const platform::OsError&) {
      write_failed = true;
      return false;
    }
    hasher.add(chunk);
    return true;
  };
  HttpsResult result = https_get(update.url, options, sink);
  // The exact count catches a body that ended early without having announced its length.
  if (result.outcome != HttpsResult::Outcome::Complete || write_failed || received != update.size) return nullptr;
  try {
    platform::sync(file.get());
  } catch (const platform::OsError&) {
    return nullptr;
  }
  file.reset();
  if (!verify_package_signature(public_key, update.signature, hasher.finish(), update.version.text())) return nullptr;
  return package;
}

InstallOutcome install_package(const UpdateSettings& settings, const UpdateRecord& update, StagedPackage& package) {
  fs::path program = program_file(settings);
  std::error_code error;
  // Links are resolved so that the real file is replaced rather than a link to it, and so that the
  // test for lying inside the home folder compares real locations.
  fs::path final_program = fs::canonical(program, error);
  if (program.empty() || error) return InstallFailed{};
  fs::path home;
  try {
    home = fs::canonical(settings.home_folder.empty() ? platform::user_home_folder() : settings.home_folder);
  } catch (const std::exception&) {
    return InstallFailed{};
  }
  if (app::path_lies_inside(final_program, home)) {
    try {
      if (replace_program(package.path(), final_program)) return Installed{final_program.string()};
    } catch (const platform::OsError& failure) {
      // Missing permission or a read-only file system falls through to the by-hand path below.
      // Another error, such as a full disk, ends the install with the package still staged for
      // another try.
      if (failure.code() != EACCES && failure.code() != EPERM && failure.code() != EROFS) return InstallFailed{};
    }
  }
  // Installed for every user (or somewhere this user cannot write): the
  // verified package is kept where the user can take it.
  fs::path kept = fs::path(package.path()).parent_path() / ("Tavrin-Animator-" + update.version.text() + ".AppImage");
  // The new name is in the same folder, so no data is copied, and it no longer fits is_part_name,
  // which keeps later sweeps from deleting it.
  fs::rename(package.path(), kept, error);
  if (error) return InstallFailed{};
  package.keep();
  // The part file was created with mode 0600; this opens it to 0755 so that other users can read
  // and run it too.
  fs::permissions(kept, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec, error);
  return InstallByHand{"The verified update is saved as " + kept.string() + ". Tavrin Animator cannot replace " +
                       final_program.string() + " itself: replace that file with the saved one, then start " +
                       "Tavrin Animator again."};
}

}  // namespace tavrin::updates
