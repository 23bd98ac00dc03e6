/*
 * Splits an address into scheme, user, password, host and port by cutting at its delimiters, and
 * ignores whatever follows the authority. Scheme and host come out in lower case, so they can be
 * compared directly.
 */
#include "main/page_address.h"

#include <algorithm>
#include <cctype>

namespace tavrin::app {
namespace {
std::string lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}
}  // namespace

std::optional<PageAddress> parse_page_address(std::string_view address) {
  auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  PageAddress out;
  out.scheme = lower(std::string(address.substr(0, colon)));
  for (char c : out.scheme) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return std::nullopt;
  }
  std::string_view rest = address.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // The last "@" ends the user part, so an earlier one stays inside it. The first colon then
  // splits it: "a:b:c" gives user "a" and password "b:c".
  auto at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    auto split = userinfo.find(':');
    out.user = std::string(userinfo.substr(0, split));
    if (split != std::string_view::npos) out.password = std::string(userinfo.substr(split + 1));
  }
  std::string_view host = authority;
  // Colons inside brackets belong to the host: "[a:b]:80" gives host "[a:b]", brackets kept, and
  // port "80".
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return std::nullopt;
      out.port = std::string(host.substr(close + 2));
    }
    host = host.substr(0, close + 1);
  } else {
    auto port = host.rfind(':');
    if (port != std::string_view::npos) {
      out.port = std::string(host.substr(port + 1));
      host = host.substr(0, port);
    }
  }
  // An empty host is not refused, so callers must expect one.
  out.host = lower(std::string(host));
  return out;
}

}  // namespace tavrin::app
