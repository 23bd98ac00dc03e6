// An hour of simulated editing of a 2.7 MiB document through project_operation
// on the headless host: 240 autosaves and 20 saves, each one written the way
// the editor writes it (the part files of a fresh revision, a bitmap payload
// once, the manifest by commit) and followed by the prune the editor asks
// for. Prints JSON: the folder's size at the end against everything the run
// wrote (what the folder would hold without pruning) and against the bound
// of the kept revisions, and the prune times.
//
//   tavrin-folder-size-bench [--dir FOLDER]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host_harness.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using tavrin::shell::Json;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
  std::cerr << "folder size bench: " << what << "\n";
  std::exit(1);
}

// Bytes of the regular files below a folder, links not followed.
std::uint64_t folder_bytes(const std::string& folder) {
  std::uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && !entry.is_symlink()) total += entry.file_size();
  }
  return total;
}

double mib(std::uint64_t bytes) { return std::round(bytes / 1048576.0 * 100) / 100; }

}  // namespace

int main(int argc, char** argv) {
  std::string base = fs::temp_directory_path().string();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) base = argv[++i];
    else die("usage: tavrin-folder-size-bench [--dir FOLDER]");
  }
  std::string pattern = base + "/tavrin-folder-size-bench-XXXXXX";
  if (!::mkdtemp(pattern.data())) die("mkdtemp failed");
  const std::string root = fs::canonical(pattern).string();

  // The document, 2.7 MiB: vectors 2.4 MiB, timeline 80 KiB, a 220 KiB bitmap payload, the manifest's own document.
  const std::string vectors(2'500'000, 'v'), timeline(80'000, 't'), payload(220'000, 'p'), body(40'000, 'd');
  constexpr int kCommits = 260, kSaveEvery = 13;  // 20 saves among 240 autosaves

  Json report;
  {
    tavrin::testing::Host host;
    auto op = [&](Json request) {
      return host.call("project_operation", {{"request", std::move(request)}}, "main", tavrin::testing::kMainPage);
    };
    host.shell().queue_dialog_answer(root);
    Json created = op({{"op", "create"}, {"project", "Hour.tvn"}});
    if (!created.contains("ok")) die("create: " + created.dump());
    const std::string project = created["ok"];
    auto write = [&](const std::string& path, const std::string& content) {
      Json answer = op({{"op", "write"}, {"project", project}, {"path", path}, {"content", content}});
      if (answer != Json({{"ok", true}})) die("write " + path + ": " + answer.dump());
    };
    std::uint64_t written = folder_bytes(project);
    std::optional<std::string> on_disk[2];
    std::vector<double> prune_ms;
    std::uint64_t largest_manifest = 0;
    write("assets/bitmaps/photo.json", "{\"dataUrl\":\"" + payload + "\"}");
    written += payload.size() + 14;
    for (int i = 1; i <= kCommits; ++i) {
      bool autosave = i % kSaveEvery != 0;
      std::string revision = tavrin::platform::random_uuid();
      Json manifest = {{"format", "tavrin-directory"},
                       {"schemaVersion", 60},
                       {"revision", revision},
                       {"savedAt", "2026-01-01T00:00:00.000Z"},
                       {"document", {{"name", "Hour"}, {"notes", body}, {"assets", {{{"id", "photo"}, {"path", "assets/bitmaps/photo.json"}}}}}},
                       {"scene", "scenes/main-" + revision + ".json"},
                       {"timeline", "timelines/main-" + revision + ".json"},
                       {"vectors", "vectors/" + revision + ".json"}};
      const std::string scene = "{\"id\":\"main\",\"name\":\"Scene 1\",\"timeline\":\"" + manifest["timeline"].get<std::string>() + "\"}\n";
      write(manifest["scene"], scene);
      write(manifest["timeline"], "[\"" + timeline + "\"]\n");
      write(manifest["vectors"], "{\"l1:0\":\"" + vectors + "\"}\n");
      written += scene.size() + timeline.size() + 5 + vectors.size() + 12;
      std::string text = manifest.dump(2) + "\n";
      std::optional<std::string>& expected = on_disk[autosave ? 1 : 0];
      Json commit = {{"op", "commit"}, {"project", project}, {"content", text},
                     {"path", autosave ? ".tavrin/autosaves/latest.json" : "project.json"}};
      if (expected) commit["expected"] = *expected;
      if (op(commit) != Json({{"ok", {{"warning", nullptr}}}})) die("commit failed");
      // Without pruning the folder keeps every manifest: the current two, and each one replaced as its snapshot.
      written += text.size();
      expected = text;
      largest_manifest = std::max<std::uint64_t>(largest_manifest, text.size());
      auto start = Clock::now();
      Json pruned = op({{"op", "prune"}, {"project", project}});
      prune_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (pruned != Json({{"ok", nullptr}})) die("prune: " + pruned.dump());
    }
    std::sort(prune_ms.begin(), prune_ms.end());
    std::uint64_t at_end = folder_bytes(project);
    std::uint64_t part_bytes = vectors.size() + 12 + timeline.size() + 5 + 120;
    // The two manifests and the ten kept snapshots, each with its revision's parts, the payload, the starter files.
    std::uint64_t bound = 12 * (part_bytes + largest_manifest) + payload.size() + 14 + 4096;
    report = {{"benchmark", "project folder size after an hour of simulated editing"},
              {"document_mib", mib(vectors.size() + timeline.size() + payload.size() + body.size())},
              {"autosaves", kCommits - kCommits / kSaveEvery},
              {"saves", kCommits / kSaveEvery},
              {"written_mib", mib(written)},
              {"folder_mib", mib(at_end)},
              {"kept_revisions_bound_mib", mib(bound)},
              {"within_bound", at_end <= bound},
              {"prune_median_ms", std::round(prune_ms[prune_ms.size() / 2] * 1000) / 1000},
              {"prune_max_ms", std::round(prune_ms.back() * 1000) / 1000}};
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  std::cout << report.dump(2) << std::endl;
  return 0;
}
