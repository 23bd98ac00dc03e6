// The parts of a page address that the caller checks look at.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::app {

struct PageAddress {
  std::string scheme;  // lower case
  std::string user;
  std::optional<std::string> password;
  std::string host;  // lower case
  std::optional<std::string> port;
};

// nullopt for text that is not an absolute address with an authority.
std::optional<PageAddress> parse_page_address(std::string_view address);

}  // namespace tavrin::app
