// The updater: reads one release manifest, downloads the announced package
// into a staged file while checking its size and signature, and installs a
// verified package over the program's own file where this user may.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "desktop_update/desktop_updates_state.h"

namespace tavrin::updates {

struct CheckOutcome {
  enum class Kind { Update, NoUpdate, NoRelease, Failure };
  Kind kind = Kind::Failure;
  std::optional<SemanticVersion> recorded;  // the manifest's version, newer or not
  std::optional<UpdateRecord> update;       // for Kind::Update
};

// Fetches the manifest at `endpoint` ("204 No Content": no update; another
// unsuccessful status: no release) and compares its version with `installed`.
CheckOutcome run_update_check(const UpdateSettings& settings, const std::string& endpoint,
                              const SemanticVersion& installed);

// Removes the part files ("package-" and twelve letters or digits ".part")
// that downloads left in the staging folder when they were interrupted; a
// part that a running download or a kept package of any instance holds
// stays. Failures leave the files as they are.
void remove_stale_packages(const UpdateSettings& settings);

// Per received chunk: the bytes so far and the announced total.
using ProgressSink = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// The verified package in the staging folder, or nothing on any failure.
std::shared_ptr<StagedPackage> download_package(const UpdateSettings& settings, const std::string& public_key,
                                                const UpdateRecord& update, const ProgressSink& progress);

struct Installed {
  std::string program;  // the replaced file, started again by the caller
};
struct InstallByHand {
  std::string message;  // where the verified package is and how to install it
};
struct InstallFailed {};
using InstallOutcome = std::variant<Installed, InstallByHand, InstallFailed>;

// Replaces the program's own file when it belongs to this user and its
// folder is writable; else keeps the package where the user can take it.
InstallOutcome install_package(const UpdateSettings& settings, const UpdateRecord& update, StagedPackage& package);

}  // namespace tavrin::updates
