// Commit of a 1 MiB and a 16 MiB manifest through project_operation on the
// headless host, against a plain write + fsync + rename + folder fsync of the
// same bytes on the same file system, in the same run. Prints JSON.
//
//   tavrin-commit-bench [--runs N] [--dir FOLDER]
//
// FOLDER (default: the system's temporary folder) receives a fresh folder
// that holds the project and the plain target; it is removed at the end.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host_harness.h"

namespace {

namespace fs = std::filesystem;
using tavrin::testing::Host;
using tavrin::shell::Json;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
  std::cerr << "commit bench: " << what << "\n";
  std::exit(1);
}

void check(bool ok, const std::string& what) {
  if (!ok) die(what + ": " + std::strerror(errno));
}

// A manifest-like JSON text of exactly `size` bytes; `variant` changes a few
// bytes near the start so that consecutive commits differ.
std::string manifest(std::size_t size, int variant) {
  std::string head = "{\"schema\":3,\"name\":\"Bench " + std::to_string(variant % 10) + "\",\"layers\":[";
  std::string tail = "]}";
  std::string out = head;
  const std::string layer = "{\"id\":\"l0000000\",\"name\":\"Layer\",\"frames\":[1,2,3,4,5,6,7,8]},";
  for (std::size_t i = 0; out.size() + layer.size() + tail.size() + 8 <= size; ++i) {
    std::string item = layer;
    std::string id = std::to_string(i % 10'000'000);
    item.replace(9 + 7 - id.size(), id.size(), id);
    out += item;
  }
  out += "{\"id\":\"x\"}";
  out.resize(std::min(out.size(), size - tail.size()), ' ');
  while (out.size() < size - tail.size()) out.push_back(' ');
  out += tail;
  return out;
}

// The plain sequence: a temporary file beside the target, every byte, fsync,
// rename over the target, fsync of the folder.
void plain_replace(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::string temporary = folder + "/" + name + ".plain-tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  check(fd >= 0, "open " + temporary);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    check(n > 0, "write");
    done += static_cast<std::size_t>(n);
  }
  check(::fsync(fd) == 0, "fsync");
  check(::close(fd) == 0, "close");
  check(::rename(temporary.c_str(), (folder + "/" + name).c_str()) == 0, "rename");
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(dir >= 0, "open folder");
  check(::fsync(dir) == 0, "fsync folder");
  ::close(dir);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string file_system_name(const std::string& path) {
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return "unknown";
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: return "ext4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x01021994: return "tmpfs";
    case 0x794c7630: return "overlayfs";
    default: {
      char hex[32];
      std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(info.f_type));
      return hex;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  std::string base = fs::temp_directory_path().string();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (arg == "--dir" && i + 1 < argc) base = argv[++i];
    else die("usage: tavrin-commit-bench [--runs N] [--dir FOLDER]");
  }
  if (runs < 1) die("--runs must be at least 1");

  std::string pattern = base + "/tavrin-commit-bench-XXXXXX";
  check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  const std::string root = fs::canonical(pattern).string();

  Json results = Json::array();
  {
    Host host;
    auto op = [&](Json request) {
      return host.call("project_operation", {{"request", std::move(request)}}, "main", tavrin::testing::kMainPage);
    };
    host.shell().queue_dialog_answer(root);
    Json created = op({{"op", "create"}, {"project", "Bench.tvn"}});
    if (!created.contains("ok")) die("create: " + created.dump());
    const std::string project = created["ok"].get<std::string>();
    const Json committed = {{"ok", {{"warning", nullptr}}}};
    std::optional<std::string> on_disk;  // the manifest's text, the next commit's `expected`

    for (std::size_t size : {std::size_t{1} << 20, std::size_t{16} << 20}) {
      const std::string variants[2] = {manifest(size, 0), manifest(size, 1)};
      // The command's arguments are built before the clock starts: in the
      // program they arrive from the page already parsed, so building them is
      // the harness's cost, not the commit's.
      auto commit_args = [&](const std::string& content) {
        Json request = Json::object();
        request["op"] = "commit";
        request["project"] = project;
        request["path"] = "project.json";
        request["content"] = content;
        if (on_disk) request["expected"] = *on_disk;
        Json args = Json::object();
        args["request"] = std::move(request);
        return args;
      };
      auto commit_with = [&](Json args, const std::string& content) {
        Json answer = host.call("project_operation", std::move(args), "main", tavrin::testing::kMainPage);
        if (answer != committed) die("commit: " + answer.dump().substr(0, 300));
        on_disk = content;
      };
      auto commit = [&](const std::string& content) { commit_with(commit_args(content), content); };
      // One untimed round of each warms the page cache and creates the targets.
      commit(variants[0]);
      plain_replace(root, "plain.json", variants[0]);

      std::vector<double> commit_ms, plain_ms;
      for (int i = 0; i < runs; ++i) {
        const std::string& bytes = variants[(i + 1) % 2];
        // Alternate which side goes first, so drift of the disk hits both alike.
        for (int side = 0; side < 2; ++side) {
          if ((side == 0) == (i % 2 == 0)) {
            Json args = commit_args(bytes);
            auto start = Clock::now();
            commit_with(std::move(args), bytes);
            commit_ms.push_back(ms_since(start));
          } else {
            auto start = Clock::now();
            plain_replace(root, "plain.json", bytes);
            plain_ms.push_back(ms_since(start));
          }
        }
      }
      double c = median(commit_ms), p = median(plain_ms);
      results.push_back({{"bytes", size},
                         {"commit_median_ms", std::round(c * 1000) / 1000},
                         {"plain_median_ms", std::round(p * 1000) / 1000},
                         {"ratio", std::round(c / p * 1000) / 1000},
                         {"commit_min_ms", std::round(*std::min_element(commit_ms.begin(), commit_ms.end()) * 1000) / 1000},
                         {"plain_min_ms", std::round(*std::min_element(plain_ms.begin(), plain_ms.end()) * 1000) / 1000}});
    }
  }
  Json report = {{"benchmark", "project commit vs plain write+fsync+rename"},
                 {"runs", runs},
                 {"folder", root},
                 {"file_system", file_system_name(root)},
                 {"target_ratio", 1.5},
                 {"sizes", results}};
  std::error_code ignored;
  fs::remove_all(root, ignored);
  std::cout << report.dump(2) << std::endl;
  return 0;
}
