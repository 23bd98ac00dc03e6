// Serving the compiled-in assets to the web views under the application's
// own origin: path normalisation, the fallbacks, content types and the pages'
// security policy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_table.h"
#include "shell/shell.h"

namespace tavrin::shell {

// The asset key a request path resolves to, after normalisation and the
// fallbacks (".html", "/index.html", "/index.html" of the root); empty when
// none exists or decompresses.
std::string resolve_asset_key(const AssetTable& assets, std::string_view request_path);

// The policy with the script digests added to "script-src".
std::string policy_with_script_digests(std::string_view policy, const std::vector<std::string>& digests);

std::string content_type_for(std::string_view key, const std::vector<std::uint8_t>& content);

// The full answer for a request path: 200 with the file, or 404.
SchemeResponse serve_asset(const AssetTable& assets, std::string_view policy, std::string_view request_path);

}  // namespace tavrin::shell
