// Calls from the host into the page bridge: host events for the listeners a
// page registered, and channel messages. Values cross as JSON literals.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <set>
#include <string>

#include "shell/shell.h"

namespace tavrin::shell::gtk {

std::string event_delivery_call(const std::string& event, const Json& payload, const std::set<std::uint64_t>& ids);
std::string channel_delivery_call(std::uint64_t channel, const Json& message);

// Main thread: runs the call in the page; calls on one view run in order.
void run_page_call(WebKitWebView* view, const std::string& call);

}  // namespace tavrin::shell::gtk
