/*
 * Answers a request path with the bytes, content type and headers of one asset. The path is
 * trimmed and percent-decoded, then tried against the table under four keys, and the first key
 * whose entry decompresses is fetched and typed. Pages also get the security policy with the
 * table's script digests worked in. Nothing is kept between requests, and the key that was found,
 * not the path that was asked for, decides whether the policy is sent.
 */
#include "shell/asset_protocol.h"

#include <array>
#include <cctype>
#include <optional>

namespace tavrin::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must lie inside the text. An escape that is cut short or malformed, such as
    // "%4" at the end or "%zz", is copied through unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Takes at most one slash off each end: "/docs/" becomes "docs", and "/" becomes "index.html". The
// trailing slash goes before decoding and the leading one after it, so an encoded slash at the end
// stays part of the name.
std::string normalise(std::string_view request_path) {
  std::string path(request_path);
  if (!path.empty() && path.back() == '/') path.pop_back();
  path = percent_decode(path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  return path;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string resolve_asset_key(const AssetTable& assets, std::string_view request_path) {
  const std::string path = normalise(request_path);
  // The order is the precedence: for "docs" an exact "/docs" wins over "/docs.html", then
  // "/docs/index.html". The root page comes last, so an unknown path gets that page, and the
  // result is empty only when it cannot be had either.
  const std::array<std::string, 4> candidates = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                                 "/index.html"};
  for (const auto& key : candidates) {
    if (assets.contains(key) && assets.get(key)) return key;
  }
  return {};
}

std::string policy_with_script_digests(std::string_view policy, const std::vector<std::string>& digests) {
  std::string out(policy);
  const std::string directive = "script-src 'self'";
  auto at = out.find(directive);
  // Without digests, or without this exact directive text, the policy goes out as it came.
  // Otherwise the digests follow 'self' at its first occurrence, each after a space.
  if (at == std::string::npos || digests.empty()) return out;
  std::string extra;
  for (const auto& digest : digests) extra += " " + digest;
  out.insert(at + directive.size(), extra);
  return out;
}

std::string content_type_for(std::string_view key, const std::vector<std::uint8_t>& content) {
  struct Kind {
    std::string_view suffix, type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".png", "image/png"}, {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"}, {".svg", "image/svg+xml"}, {".gif", "image/gif"},
      {".webp", "image/webp"}, {".ico", "image/x-icon"}, {".ttf", "font/ttf"},
      {".otf", "font/otf"}, {".woff", "font/woff"}, {".woff2", "font/woff2"},
      {".wasm", "application/wasm"}, {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
  };
  for (const auto& kind : kinds) {
    if (ends_with(key, kind.suffix)) return std::string(kind.type);
  }
  // Reached only when no suffix matched: content that begins with an HTML doctype, in upper or
  // lower case, is still typed as a page.
  static const std::string html_start = "<!doctype html";
  if (content.size() >= html_start.size()) {
    std::string head(content.begin(), content.begin() + static_cast<long>(html_start.size()));
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head == html_start) return "text/html; charset=utf-8";
  }
  return "application/octet-stream";
}

SchemeResponse serve_asset(const AssetTable& assets, std::string_view policy, std::string_view request_path) {
  SchemeResponse response;
  const std::string key = resolve_asset_key(assets, request_path);
  std::optional<std::vector<std::uint8_t>> content;
  if (!key.empty()) content = assets.get(key);
  if (!content) {
    response.status = 404;
    response.content_type = "text/plain; charset=utf-8";
    const std::string text = "Not found";
    response.body.assign(text.begin(), text.end());
    response.headers.emplace_back("Content-Type", response.content_type);
    return response;
  }
  response.content_type = content_type_for(key, *content);
  response.headers.emplace_back("Content-Type", response.content_type);
  if (ends_with(key, ".html")) {
    response.headers.emplace_back("Content-Security-Policy",
                                  policy_with_script_digests(policy, assets.script_digests()));
  }
  response.body = std::move(*content);
  return response;
}

}  // namespace tavrin::shell
