/*
 * Decides from a call's window label and page address whether a command may run, and throws
 * CommandFailure when it may not. The rules share two origin tests: one looks at scheme and host,
 * the stricter one also wants no user name, password or port. Rules that read the address first
 * report an unreadable address with its own error; those that test the label first give their
 * refusal sentence.
 */
#include "main/caller_checks.h"

#include "config/app_context.h"
#include "main/page_address.h"

namespace tavrin::app {
namespace {

// The result refers into the call, so it must not be kept longer than the call.
const std::string& page_address_or_throw(const shell::CommandCall& call) {
  if (!call.page_url) {
    throw shell::CommandFailure(call.page_url_error.empty() ? "The calling page's address cannot be read."
                                                             : call.page_url_error);
  }
  return *call.page_url;
}

bool is_asset_scheme_on_localhost(const PageAddress& address) {
  return address.scheme == config::kAssetScheme && address.host == "localhost";
}

bool is_exactly_app_origin(const PageAddress& address) {
  return is_asset_scheme_on_localhost(address) && address.user.empty() && !address.password && !address.port;
}

}  // namespace

bool is_script_session(std::string_view session) {
  if (session.size() != 36) return false;
  for (char c : session) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool is_script_panel_label(std::string_view label) {
  return label.size() >= kScriptPanelPrefix.size() && label.substr(0, kScriptPanelPrefix.size()) == kScriptPanelPrefix;
}

// An address that is present but does not parse gives false; only an absent one throws.
bool check_local_app_origin(const shell::CommandCall& call) {
  auto address = parse_page_address(page_address_or_throw(call));
  return address && is_exactly_app_origin(*address);
}

void check_main_editor_origin(const shell::CommandCall& call) {
  auto address = parse_page_address(page_address_or_throw(call));
  if (call.window_label != "main" || !address || !is_asset_scheme_on_localhost(*address)) {
    throw shell::CommandFailure("Project audio storage belongs to the main editor.");
  }
}

void check_installed_fonts_origin(const shell::CommandCall& call) {
  auto address = parse_page_address(page_address_or_throw(call));
  if (call.window_label != "main" || !address || !is_exactly_app_origin(*address)) {
    throw shell::CommandFailure("Installed fonts are available only to the local editor.");
  }
}

void require_main_label(const shell::CommandCall& call, const std::string& refusal) {
  if (call.window_label != "main") throw shell::CommandFailure(refusal);
}

// The label is tested first, so another window gets the refusal even when its page address cannot
// be read.
void require_local_main_editor(const shell::CommandCall& call, const std::string& refusal) {
  require_main_label(call, refusal);
  require_local_origin(call, refusal);
}

void require_local_origin(const shell::CommandCall& call, const std::string& refusal) {
  if (!check_local_app_origin(call)) throw shell::CommandFailure(refusal);
}

}  // namespace tavrin::app
