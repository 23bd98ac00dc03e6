// Reading URI-scheme requests: headers, the decoded path, origins.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/shell.h"

namespace tavrin::shell::gtk {

Headers request_headers(WebKitURISchemeRequest* request);

// The request's path, percent-decoded, without the leading "/".
std::string decoded_path(WebKitURISchemeRequest* request);

// "scheme://host[:port]" of an address; nothing when it has no host.
std::optional<std::string> origin_of(const char* address);

// The host of an address ("localhost"); empty when it has none.
std::string host_of(const char* address);

}  // namespace tavrin::shell::gtk
