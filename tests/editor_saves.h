// Saves made the way the editor makes them, through project_operation: the
// part files of a fresh revision and any missing asset payload as new files,
// then the manifest that names them by commit. And the check that every
// manifest left in a folder can still be loaded.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files.h"

namespace tavrin::testing {

class EditorSaves {
 public:
  using Json = nlohmann::json;
  using Op = std::function<Json(const Json& request)>;

  EditorSaves(Op op, std::string folder) : op_(std::move(op)), folder_(std::move(folder)) {}

  // Answers the revision; `assets` are the ids of the bitmaps the document holds.
  std::string save(bool autosave, const std::vector<std::string>& assets = {}) {
    std::string revision = platform::random_uuid();
    Json stored = Json::array();
    for (const auto& id : assets) {
      std::string path = "assets/bitmaps/" + id + ".json";
      stored.push_back({{"id", id}, {"path", path}, {"bitmap", {{"name", id}, {"width", 1}, {"height", 1}}}});
      if (request({{"op", "exists"}, {"path", path}}) == Json({{"ok", false}})) {
        write(path, R"({"dataUrl":"data:image/png;base64,iVBORw0KGgo)" + id + R"("})");
      }
    }
    Json manifest = {{"format", "tavrin-directory"},
                     {"schemaVersion", 60},
                     {"revision", revision},
                     {"savedAt", "2026-01-01T00:00:00.000Z"},
                     {"document", {{"schemaVersion", 60}, {"name", "Walk"}, {"assets", stored}}},
                     {"scene", "scenes/main-" + revision + ".json"},
                     {"timeline", "timelines/main-" + revision + ".json"},
                     {"vectors", "vectors/" + revision + ".json"}};
    write(manifest["scene"], Json({{"id", "main"}, {"name", "Scene 1"}, {"timeline", manifest["timeline"]}}).dump(2) + "\n");
    write(manifest["timeline"], R"([{"id":"l1","keys":[{"frame":0,"ref":"l1:0"}]}])" "\n");
    write(manifest["vectors"], Json({{"l1:0", Json::array({{{"pad", std::string(4096, 'v')}}})}}).dump() + "\n");
    std::string text = manifest.dump(2) + "\n";
    std::optional<std::string>& expected = on_disk_[autosave ? 1 : 0];
    Json commit = {{"op", "commit"}, {"path", autosave ? ".tavrin/autosaves/latest.json" : "project.json"}, {"content", text}};
    if (expected) commit["expected"] = *expected;
    EXPECT_EQ(request(commit), Json({{"ok", {{"warning", nullptr}}}}));
    expected = text;
    return revision;
  }

  Json prune() { return request({{"op", "prune"}}); }

 private:
  Json request(Json fields) {
    fields["project"] = folder_;
    return op_(fields);
  }
  void write(const std::string& path, const std::string& content) {
    EXPECT_EQ(request({{"op", "write"}, {"path", path}, {"content", content}}), Json({{"ok", true}})) << path;
  }

  Op op_;
  std::string folder_;
  std::optional<std::string> on_disk_[2];
};

// Every manifest in the folder (the project's, the autosave's and each
// previous-manifest snapshot) names only part and payload files that exist
// and parse. Answers how many manifests were checked.
inline int expect_every_manifest_loadable(const std::string& folder) {
  namespace fs = std::filesystem;
  using Json = nlohmann::json;
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::vector<fs::path> manifests;
  for (const char* name : {"project.json", ".tavrin/autosaves/latest.json"}) {
    if (fs::exists(fs::path(folder) / name)) manifests.push_back(fs::path(folder) / name);
  }
  for (const auto& entry : fs::directory_iterator(fs::path(folder) / ".tavrin/autosaves")) {
    if (entry.path().filename().string().starts_with("previous-")) manifests.push_back(entry.path());
  }
  for (const auto& path : manifests) {
    Json manifest = Json::parse(read(path));
    std::vector<std::string> named;
    for (const char* key : {"scene", "sceneCatalog", "timeline", "vectors"}) {
      if (manifest.contains(key)) named.push_back(manifest[key]);
    }
    for (const auto& asset : manifest["document"].value("assets", Json::array())) named.push_back(asset["path"]);
    for (const auto& relative : named) {
      fs::path part = fs::path(folder) / relative;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(part))) << path << " names the missing " << relative;
      if (fs::is_regular_file(fs::symlink_status(part))) {
        EXPECT_FALSE(Json::parse(read(part), nullptr, false).is_discarded()) << relative;
      }
    }
  }
  return static_cast<int>(manifests.size());
}

}  // namespace tavrin::testing
