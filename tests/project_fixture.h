// Real project folders under a temporary directory, and a host to drive
// project_operation against them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "host_harness.h"
#include "main/projects_state.h"

namespace tavrin::testing {

namespace fs = std::filesystem;

// A fresh folder that goes with its contents when the test ends.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::path(::testing::TempDir()) / "tavrin-XXXXXX").string();
    path_ = fs::canonical(mkdtemp(pattern.data())).string();
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void write_text(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every file below a folder, relative, sorted.
inline std::vector<std::string> tree(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    bool folder_entry = entry.is_directory() && !entry.is_symlink();
    out.push_back(entry.path().lexically_relative(folder).string() + (folder_entry ? "/" : ""));
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline const std::string kTwoLayerManifest =
    R"({"schema":3,"name":"Walk","scenes":["scenes/s1-rev1.json"],"layers":[{"id":"l1","name":"Layer 1"},{"id":"l2","name":"Layer 2"}]})";

// The text of a project's native save lock file.
inline const std::string kLockText = "Tavrin Animator native save lock v1\n";

// The texts of the manifests a project keeps as "previous-" autosaves.
inline std::vector<std::string> snapshots(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder + "/.tavrin/autosaves")) {
    std::string name = entry.path().filename();
    if (name.rfind("previous-", 0) == 0) out.push_back(read_text(entry.path()));
  }
  return out;
}

// A command driver input line that runs project_operation with `request` from the main page.
inline Json op_line(const Json& request) {
  return {{"window", "main"}, {"url", kMainPage}, {"command", "project_operation"}, {"args", {{"request", request}}}};
}

class ProjectHost : public Host {
 public:
  Json op(Json request) { return call("project_operation", {{"request", std::move(request)}}, "main", kMainPage); }

  // Creates "<name>" inside `parent` through op "create" and answers its path.
  std::string create(const std::string& parent, const std::string& name = "Walk.tvn") {
    shell().queue_dialog_answer(parent);
    Json answer = op({{"op", "create"}, {"project", name}});
    EXPECT_TRUE(answer.contains("ok")) << answer;
    return answer.value("ok", "");
  }

  // A saved two-layer project: the skeleton plus a manifest and one scene.
  std::string two_layer_project(const std::string& parent, const std::string& name = "Walk.tvn") {
    std::string folder = create(parent, name);
    EXPECT_EQ(op({{"op", "commit"}, {"project", folder}, {"path", "project.json"}, {"content", kTwoLayerManifest}}),
              ok({{"warning", nullptr}}));
    EXPECT_EQ(op({{"op", "write"}, {"project", folder}, {"path", "scenes/s1-rev1.json"}, {"content", "{\"frames\":48}"}}),
              ok(true));
    return folder;
  }

  std::string select(const std::string& folder) {
    shell().queue_dialog_answer(folder);
    Json answer = op({{"op", "select"}});
    EXPECT_TRUE(answer.contains("ok")) << answer;
    return answer.value("ok", "");
  }
};

// A WAV file of the given data size (RIFF header with its size field, filler bytes).
inline std::vector<std::uint8_t> wav(std::size_t data_bytes) {
  std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  bytes.resize(12 + data_bytes, 7);
  std::uint32_t size = static_cast<std::uint32_t>(bytes.size() - 8);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return bytes;
}

// The audio upload body: the owner header's length, the header, then the file.
inline std::vector<std::uint8_t> upload(const Json& owner, const std::vector<std::uint8_t>& wav_bytes) {
  std::string header = owner.dump();
  std::vector<std::uint8_t> body(4);
  for (int i = 0; i < 4; ++i) body[i] = static_cast<std::uint8_t>(header.size() >> (8 * i));
  body.insert(body.end(), header.begin(), header.end());
  body.insert(body.end(), wav_bytes.begin(), wav_bytes.end());
  return body;
}

}  // namespace tavrin::testing
