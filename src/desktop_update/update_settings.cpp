/*
 * Keeps an optional, process-wide replacement for the default update settings, guarded by a mutex.
 * One function fills it from a JSON file and the other hands out a copy, or the defaults while
 * nothing is stored, so loading a file later does not change settings already handed out.
 */
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "desktop_update/desktop_updates_state.h"

namespace tavrin::updates {
namespace {

std::mutex settings_mutex;
std::optional<UpdateSettings> test_feed;

}  // namespace

void use_test_feed_settings(const std::string& json_file) {
  std::ifstream in(json_file);
  // With exceptions off, a missing or malformed file parses to a discarded value; the object check
  // then returns and any feed stored earlier stays.
  auto json = nlohmann::json::parse(in, nullptr, false);
  if (!json.is_object()) return;
  UpdateSettings settings;
  auto take = [&](const char* key, std::string& field) {
    if (json.contains(key) && json[key].is_string()) field = json[key].get<std::string>();
  };
  take("endpoint", settings.endpoint);
  take("publicKey", settings.public_key);
  take("webHost", settings.web_host);
  take("listingOrigin", settings.listing_origin);
  take("packageKind", settings.package_kind);
  take("trustedCertificates", settings.trusted_certificates);
  take("installTarget", settings.install_target);
  take("stagingFolder", settings.staging_folder);
  take("homeFolder", settings.home_folder);
  std::lock_guard lock(settings_mutex);
  test_feed = std::move(settings);
}

UpdateSettings initial_update_settings() {
  std::lock_guard lock(settings_mutex);
  return test_feed.value_or(UpdateSettings{});
}

}  // namespace tavrin::updates
