// Update operations: one at a time (tried without waiting), the settings of
// the release feed, and the one release that may be downloaded and
// installed, with its ticket and, once verified, its staged package.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "desktop_update/semantic_version.h"
#include "platform/files.h"

#ifndef TAVRIN_PACKAGE_KIND
#define TAVRIN_PACKAGE_KIND ""
#endif

namespace tavrin::updates {

struct UpdateSettings {
  std::string endpoint = "https://github.com/tavrin-animator/tavrin-animator/releases/latest/download/latest.json";
  std::string public_key =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjBEMkJEMkI0RjQ1Q0MwNwpSV1FIekVWUEs3M1NJUGtpaWdWTU5zUlE0"
      "QS91aElEWkFkVWxFczRNUVNsdkM2emEwNjRraGJsUAo=";
  std::string web_host = "github.com";                   // host[:port] of release pages and downloads
  std::string listing_origin = "https://api.github.com";  // the release-listing interface
  std::string package_kind = TAVRIN_PACKAGE_KIND;          // "appimage", "deb", "rpm", or none
  std::string platform = "linux-x86_64";                  // the manifest's entry for this build
  std::chrono::milliseconds request_timeout{12000};
  std::chrono::milliseconds download_timeout{300000};
  std::uint64_t manifest_limit = 1024 * 1024;
  std::uint64_t listing_page_limit = 8 * 1024 * 1024;
  int listing_pages = 20;
  std::uint64_t package_limit = 1024ull * 1024 * 1024;
  // Certificates the tests' own servers are trusted by; empty in the program.
  std::string trusted_certificates;
  std::string install_target;  // empty: $APPIMAGE, else the running executable
  std::string staging_folder;  // empty: the user's cache folder
  std::string home_folder;     // empty: the user's home folder
};

// What a manifest announced for this build.
struct UpdateRecord {
  SemanticVersion version;
  std::string url;
  std::string signature;
  std::uint64_t size = 0;
};

// A package file in the staging folder, removed when its owner lets go. Its
// lock, held as long as the package is, keeps other runs from taking it for
// the leftover of an interrupted download.
class StagedPackage {
 public:
  StagedPackage(std::string path, platform::UniqueFd lock) : path_(std::move(path)), lock_(std::move(lock)) {}
  StagedPackage(const StagedPackage&) = delete;
  StagedPackage& operator=(const StagedPackage&) = delete;
  ~StagedPackage();
  const std::string& path() const { return path_; }
  // The file is no longer removed (it was moved away or handed to the user).
  void keep() { kept_ = true; }

 private:
  std::string path_;
  platform::UniqueFd lock_;
  bool kept_ = false;
};

struct PendingUpdate {
  std::string ticket;
  UpdateRecord update;
  std::shared_ptr<StagedPackage> package;  // none before a verified download
};

struct DesktopUpdates {
  std::mutex permit;  // try_lock only: a second operation is refused, not queued
  std::optional<PendingUpdate> pending;  // read and replaced only by the permit's holder
  UpdateSettings settings;
};

// Settings that replace the built-in ones for the next DesktopUpdates made:
// a JSON file named by the desktop tests' build; never used by the program.
void use_test_feed_settings(const std::string& json_file);
UpdateSettings initial_update_settings();

}  // namespace tavrin::updates
