/*
 * Writes and reads the WAV files of a project, one transfer at a time. A write splits the upload
 * into owner and sound, finds the selected project, takes the transfer lock, checks the WAV
 * envelope and then stores the bytes through a guarded stage. A read takes the same lock, loads
 * the whole file and applies the same envelope check. Both reach the file through
 * hold_audio_place, which refuses links on the way, and both confirm the project folder's identity
 * again after the bytes have been moved.
 */
#include "audio_storage/audio_storage.h"

#include <cerrno>
#include <mutex>

#include "main/component_guard.h"
#include "main/project_files.h"
#include "main/project_paths.h"
#include "main/project_place.h"
#include "main/selected_projects.h"
#include "platform/files.h"
#include "platform/folder_entries.h"
#include "shell/body_pieces.h"
#include "shell/json_depth.h"

namespace tavrin::audio {
namespace {

using shell::CommandFailure;

// Shared by reads and writes. It is only ever tried, so a second transfer is refused at once
// instead of waiting.
std::mutex audio_transfer_lock;

const char* kEnvelope = "Audio asset is missing or has an invalid WAV length or header.";
const char* kReadLimit = "Audio asset is missing or exceeds the WAV byte limit.";
// The parser's and the field checks' own texts name offsets and types, not what to do.
const char* kHeaderNotJson = "The audio upload's header is not valid JSON. Add the sound again.";
const char* kHeaderWithoutOwner = "The audio upload's header does not name a project and an audio file. Add the sound again.";

// Least significant byte first, whatever the machine's own order: 24 08 00 00 in hex gives 0x0824,
// or 2084. The casts come before the shifts because a high byte of 0x80 or more would not fit a
// signed int.
std::uint32_t read_u32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Accepts a single file directly in assets/audio. The stem may hold only ASCII letters, digits,
// "-" and "_", so a further slash or a ".." cannot pass.
bool valid_asset_path(const std::string& path) {
  const std::string prefix = "assets/audio/";
  const std::string suffix = ".wav";
  // The extra 1 demands a stem of at least one character, making 13 + 4 + 1 = 18 the shortest
  // path, and keeps prefix and suffix from overlapping.
  if (path.size() < prefix.size() + suffix.size() + 1 || path.compare(0, prefix.size(), prefix) != 0 ||
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  std::string stem = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  if (stem.size() > 200) return false;
  std::string upper;
  for (char c : stem) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
    upper.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
  }
  // Windows reserves these device names in any letter case, hence the upper-case copy. "com1" is
  // refused here, while "com10" is five characters long and passes.
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return false;
  if (upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) && upper[3] >= '0' && upper[3] <= '9') {
    return false;
  }
  return true;
}

// The lock lasts as long as the caller keeps the returned object.
std::unique_lock<std::mutex> try_transfer_lock() {
  std::unique_lock lock(audio_transfer_lock, std::try_to_lock);
  if (!lock.owns_lock()) throw CommandFailure("Another audio transfer is in progress.");
  return lock;
}

// The asset's folder ("assets/audio") held from the project's descriptor,
// after the manifest and every entry on the way were found free of links.
app::ProjectPlace hold_audio_place(const app::SelectedProject& selected, const std::string& asset, bool create) {
  if (!valid_asset_path(asset)) throw CommandFailure("Invalid project WAV asset path.");
  app::check_project_folder_identity(selected);
  app::FolderChain chain = app::hold_from(selected.access->folder.get());
  if (platform::entry_kind_at(chain.last(), "project.json") != platform::EntryKind::File) {
    throw CommandFailure("Save the project before storing audio.");
  }
  std::string name = asset.substr(asset.find_last_of('/') + 1);
  for (const char* folder : {"assets", "audio"}) {
    if (platform::entry_kind_at(chain.last(), folder) == platform::EntryKind::Link) {
      throw CommandFailure("Linked audio paths are not allowed.");
    }
    try {
      // The entry may be replaced between the look above and this opening, so the errors for a
      // link or a non-folder lead to the same message.
      app::hold_next_folder(chain, folder, create);
    } catch (const platform::OsError& error) {
      if (error.code() == ELOOP || error.code() == ENOTDIR) throw CommandFailure("Linked audio paths are not allowed.");
      throw;
    }
  }
  // A missing file is no error at this point, since a first write has nothing to find yet.
  if (platform::entry_kind_at(chain.last(), name) == platform::EntryKind::Link) {
    throw CommandFailure("Linked audio paths are not allowed.");
  }
  return {std::move(chain), name};
}

shell::Bytes read_project_audio_file(const app::SelectedProject& selected, const std::string& asset) {
  app::ProjectPlace place = hold_audio_place(selected, asset, false);
  platform::UniqueFd file;
  try {
    // A link put in place after the check in hold_audio_place shows up here as ELOOP.
    file = platform::open_for_reading_at(place.chain.last(), place.name);
  } catch (const platform::OsError& error) {
    if (error.code() == ELOOP) throw CommandFailure("Linked audio paths are not allowed.");
    throw;
  }
  if (!platform::is_regular(file.get())) throw CommandFailure(kReadLimit);
  std::uint64_t length = platform::file_size(file.get());
  // Tested before the buffer is allocated, so the file's size cannot ask for more than kWavLimit.
  // Twelve bytes are what the envelope check needs.
  if (length < 12 || length > kWavLimit) throw CommandFailure(kReadLimit);
  // Read once, straight into the answer's buffer; a byte beyond the stated
  // size means the file grew meanwhile.
  shell::Bytes out = shell::exact_buffer(static_cast<std::size_t>(length));
  std::uint8_t beyond = 0;
  if (platform::read_into(file.get(), out) != length || platform::read_into(file.get(), {&beyond, 1}) != 0) {
    throw CommandFailure("Audio asset changed during reading.");
  }
  check_wav_asset(out);
  return out;
}

// Both JSON forms of an owner end here, so neither gets past the path checks.
AudioOwner checked_owner(AudioOwner owner) {
  app::check_outside_path(owner.project);
  app::check_outside_path(owner.path);
  return owner;
}

}  // namespace

// Takes either an object with "project" and "path", where other keys are ignored, or an array of
// exactly those two strings in that order.
AudioOwner audio_owner_from_json(const shell::Json& value) {
  if (value.is_object()) {
    auto project = value.find("project");
    auto path = value.find("path");
    if (project == value.end()) throw std::runtime_error("missing field `project`");
    if (path == value.end()) throw std::runtime_error("missing field `path`");
    if (!project->is_string() || !path->is_string()) throw std::runtime_error("invalid type: expected a string");
    return checked_owner({project->get<std::string>(), path->get<std::string>()});
  }
  if (value.is_array()) {
    if (value.size() != 2) throw std::runtime_error("invalid length " + std::to_string(value.size()) + ", expected 2 elements");
    if (!value[0].is_string() || !value[1].is_string()) throw std::runtime_error("invalid type: expected a string");
    return checked_owner({value[0].get<std::string>(), value[1].get<std::string>()});
  }
  throw std::runtime_error(std::string("invalid type: ") + value.type_name() + ", expected an audio owner");
}

// The body is a four-byte header length, the JSON header of that length, then the WAV bytes to its
// end.
AudioUpload parse_audio_owner(std::span<const std::uint8_t> body) {
  if (body.size() < 4) throw CommandFailure("Missing audio upload owner.");
  std::uint32_t length = read_u32(body.data());
  // The order keeps the unsigned subtractions from wrapping. In a body of 100 bytes, a length of
  // 60 leaves 36 for the sound; a length of 97 exceeds the 96 available and stops before the last
  // subtraction.
  if (length == 0 || length > 131'072 || body.size() - 4 < length || body.size() - 4 - length > kWavLimit) {
    throw CommandFailure("Invalid audio upload owner.");
  }
  auto header = body.subspan(4, length);
  // Measured on the raw text before parsing, so a header nested too deep gets its own message.
  if (shell::json_nesting_exceeds(std::string_view(reinterpret_cast<const char*>(header.data()), header.size()))) {
    throw CommandFailure(shell::kJsonTooDeep);
  }
  shell::Json value;
  try {
    value = shell::Json::parse(header.begin(), header.end());
  } catch (const shell::Json::exception&) {
    throw CommandFailure(kHeaderNotJson);
  }
  try {
    // A CommandFailure from the path checks keeps its text because it is caught first; the field
    // errors are replaced by one that tells the user what to do.
    return {audio_owner_from_json(value), body.subspan(4 + length)};
  } catch (const CommandFailure&) {
    throw;
  } catch (const std::exception&) {
    throw CommandFailure(kHeaderWithoutOwner);
  }
}

void check_wav_asset(std::span<const std::uint8_t> bytes) {
  // The size test comes first so that the reads after it stay within the bytes. The length field
  // leaves out the first eight bytes: a file of 44 bytes must state 36.
  bool valid = bytes.size() >= 12 && bytes.size() <= kWavLimit && std::equal(bytes.begin(), bytes.begin() + 4, "RIFF") &&
               std::equal(bytes.begin() + 8, bytes.begin() + 12, "WAVE") && read_u32(bytes.data() + 4) == bytes.size() - 8;
  if (!valid) throw CommandFailure(kEnvelope);
}

void project_audio_write(projects::Projects& projects, std::span<const std::uint8_t> body) {
  AudioUpload upload = parse_audio_owner(body);
  app::SelectedProject selected = app::require_selected_project(projects, upload.owner.project);
  auto lock = try_transfer_lock();
  check_wav_asset(upload.wav);
  // Passing true lets a first sound create the missing folders; the read passes false.
  app::ProjectPlace place = hold_audio_place(selected, upload.owner.path, true);
  // The bytes are written and synced and the stage is closed before the identity check, so a
  // project folder exchanged during the write is noticed before the common tail finishes the work.
  app::guard_component(place.chain, place.name, [&](app::FinishingContext& context) {
    app::write_all_synced(context.stage.get(),
                          std::string_view(reinterpret_cast<const char*>(upload.wav.data()), upload.wav.size()));
    context.stage.reset();
    app::check_project_folder_identity(selected);
    app::finish_common_tail(context);
  });
}

shell::Bytes project_audio_read(projects::Projects& projects, const AudioOwner& owner) {
  app::SelectedProject selected = app::require_selected_project(projects, owner.project);
  auto lock = try_transfer_lock();
  shell::Bytes bytes = read_project_audio_file(selected, owner.path);
  // Checked again after the read, so bytes from a folder exchanged meanwhile are not returned.
  app::check_project_folder_identity(selected);
  return bytes;
}

}  // namespace tavrin::audio
