// The host's one base64 decoder: standard alphabet (RFC 4648), padded to a
// multiple of four, canonical (unused bits of the last symbol are zero), no
// white space. Anything else throws Base64Error with the first fault found.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrin::app {

class Base64Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string decode_base64(std::string_view text);

}  // namespace tavrin::app
