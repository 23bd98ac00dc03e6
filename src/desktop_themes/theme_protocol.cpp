/*
 * Answers requests for files of the applied theme. The handler reduces the address to a path,
 * copies the applied theme under its lock, compares the first path segment with the theme's token
 * and hands the remainder to the file lookup. That lookup walks the path segment by segment below
 * the theme's folder, refusing links, odd names, unlisted file types and oversized files. A
 * failure at any stage yields an empty optional, which the handler turns into the same 404.
 */
#include "desktop_themes/theme_protocol.h"

#include <filesystem>
#include <system_error>

#include "desktop_themes/themes_folder.h"
#include "main/caller_checks.h"
#include "main/path_text.h"
#include "main/project_files.h"
#include "platform/files.h"
#include "platform/folder_entries.h"

namespace tavrin::themes {
namespace fs = std::filesystem;
namespace {

// The wildcard origin lets pages of another origin use fonts, which browsers fetch under
// cross-origin rules. "nosniff" holds the browser to the stated type, and the policy keeps an SVG
// opened as a document from loading or running anything.
shell::SchemeResponse respond(int status, const std::string& media_type, shell::Bytes body) {
  shell::SchemeResponse response;
  response.status = status;
  response.content_type = media_type;
  response.headers = {{"Content-Type", media_type},
                      {"Access-Control-Allow-Origin", "*"},
                      {"X-Content-Type-Options", "nosniff"},
                      {"Content-Security-Policy", "default-src 'none'"}};
  response.body = std::move(body);
  return response;
}

shell::SchemeResponse not_found() { return respond(404, "text/plain", {}); }

// The address's path without the slashes in front; the query is not looked at.
std::string request_path(const shell::SchemeRequest& request) {
  std::string_view uri = request.uri;
  auto scheme_end = uri.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? uri : uri.substr(scheme_end + 3);
  auto slash = rest.find('/');
  rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  rest = rest.substr(0, rest.find_first_of("?#"));
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return std::string(rest);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes once: "%41" becomes "A" and "%2541" becomes "%41". An incomplete or non-hex escape such
// as "%4" or "%zz" stays as written.
std::string percent_decode(std::string_view segment) {
  std::string out;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '%' && i + 2 < segment.size() && hex_value(segment[i + 1]) >= 0 &&
        hex_value(segment[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(segment[i + 1]) * 16 + hex_value(segment[i + 2])));
      i += 2;
    } else {
      out.push_back(segment[i]);
    }
  }
  return out;
}

std::optional<std::string> media_type(const std::string& name) {
  auto dot = name.rfind('.');
  // A name whose only dot comes first, such as ".css", counts as having no extension.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, const char*> kTypes[] = {
      {"css", "text/css; charset=utf-8"}, {"png", "image/png"},      {"apng", "image/apng"},
      {"jpg", "image/jpeg"},              {"jpeg", "image/jpeg"},    {"gif", "image/gif"},
      {"webp", "image/webp"},             {"avif", "image/avif"},    {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},           {"ico", "image/x-icon"},   {"cur", "image/x-icon"},
      {"woff", "font/woff"},              {"woff2", "font/woff2"},   {"ttf", "font/ttf"},
      {"otf", "font/otf"}};
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return std::string(type);
  }
  return std::nullopt;
}

// Gives the type of the entry itself, so a link is never taken for its target. Errors become
// not_found, which fails every comparison made with the result.
fs::file_type own_type(const fs::path& path) {
  std::error_code error;
  auto type = fs::symlink_status(path, error).type();
  return error ? fs::file_type::not_found : type;
}


}  // namespace

std::optional<std::string> read_token(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view view = lower;
  // 45 is the 9-character "urn:uuid:" plus 36, and 38 is the 36 plus two braces. What remains must
  // be 36 characters with hyphens or 32 without.
  if (view.size() == 45 && view.starts_with("urn:uuid:")) {
    view.remove_prefix(9);
  } else if (view.size() == 38 && view.front() == '{' && view.back() == '}') {
    view = view.substr(1, 36);
  }
  std::string digits;
  if (view.size() == 36) {
    for (std::size_t i = 0; i < 36; ++i) {
      bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
      // Refuses both a missing hyphen at one of the four places and a hyphen anywhere else.
      if (hyphen_place != (view[i] == '-')) return std::nullopt;
      if (!hyphen_place) digits.push_back(view[i]);
    }
  } else if (view.size() == 32) {
    digits = std::string(view);
  } else {
    return std::nullopt;
  }
  for (char c : digits) {
    if (hex_value(c) < 0) return std::nullopt;
  }
  return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" + digits.substr(16, 4) +
         "-" + digits.substr(20);
}

std::optional<std::pair<std::string, shell::Bytes>> theme_file_response(const std::string& folder,
                                                                        const std::string& file_path) {
  if (own_type(folder) != fs::file_type::directory) return std::nullopt;
  std::error_code error;
  fs::path final_folder = fs::canonical(folder, error);
  // The folder must equal its own resolved path, the form apply_theme_folder stores. If a parent
  // has since become a link, the two differ and nothing is served.
  if (error || final_folder != fs::path(folder)) return std::nullopt;
  fs::path path = folder;
  std::string last;
  std::size_t start = 0;
  while (true) {
    auto slash = file_path.find('/', start);
    // Splitting comes before decoding, so "%2F" turns into a slash inside one segment and
    // is_plain_name refuses it, as it does a decoded "..". Empty segments from "a//b" or a
    // trailing slash fail there too.
    std::string segment = percent_decode(std::string_view(file_path).substr(start, slash - start));
    if (!app::is_valid_utf8(segment) || !is_plain_name(segment)) return std::nullopt;
    path /= segment;
    last = segment;
    if (slash == std::string::npos) break;
    // Only the segments before the last get here, and each must be a real folder; the last is
    // checked as a file after the loop.
    if (own_type(path) != fs::file_type::directory) return std::nullopt;
    start = slash + 1;
  }
  auto type = media_type(last);
  if (!type) return std::nullopt;
  if (own_type(path) != fs::file_type::regular) return std::nullopt;
  auto size = fs::file_size(path, error);
  if (error || size > kThemeFileLimit) return std::nullopt;
  fs::path final_file = fs::canonical(path, error);
  if (error || !app::path_lies_inside(final_file, final_folder)) return std::nullopt;
  try {
    platform::UniqueFd parent = platform::open_folder(path.parent_path().string());
    platform::UniqueFd file = platform::open_for_reading_at(parent.get(), last);
    // Asking for one byte beyond the limit reveals a file that grew after its size was checked.
    std::string bytes = platform::read_up_to(file.get(), kThemeFileLimit + 1);
    if (bytes.size() > kThemeFileLimit) return std::nullopt;
    return std::make_pair(*type, shell::Bytes(bytes.begin(), bytes.end()));
  } catch (const platform::OsError&) {
    return std::nullopt;
  }
}

shell::SchemeResponse theme_protocol_handler(shell::Shell&, shell::StateRegistry& states,
                                             const shell::SchemeRequest& request) {
  std::string path = request_path(request);
  std::optional<AppliedTheme> applied;
  // A request with another method or from another window leaves `applied` empty and so gets the
  // ordinary 404.
  if (request.method == "GET" && (request.window_label == "main" || app::is_script_panel_label(request.window_label))) {
    auto& theme = states.get<DesktopTheme>();
    std::lock_guard lock(theme.mutex);
    // The copy lets the lock go before any disk access, so a slow read does not hold up
    // apply_theme_folder.
    applied = theme.applied;
  }
  if (!applied) return not_found();
  auto slash = path.find('/');
  if (slash == std::string::npos) return not_found();
  auto token = read_token(std::string_view(path).substr(0, slash));
  // read_token has normalised the spelling, so an upper-case form of the current token matches as
  // well.
  if (!token || *token != applied->token) return not_found();
  auto file = theme_file_response(applied->folder, path.substr(slash + 1));
  if (!file) return not_found();
  return respond(200, file->first, std::move(file->second));
}

}  // namespace tavrin::themes
