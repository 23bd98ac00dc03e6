/*
 * Builds the script text for calls into the page bridge and runs it in a view. Values enter the
 * text only as numbers or JSON literals, so quotes in them cannot end the call early.
 */
#include "shell/gtk/page_calls.h"

namespace tavrin::shell::gtk {
namespace {

// ASCII-only JSON is a valid script literal whatever the text holds.
std::string literal(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

}  // namespace

// Event "saved" with a null payload for ids 7 and 3 ends in ("saved",null,[3,7]), as the set is
// sorted.
std::string event_delivery_call(const std::string& event, const Json& payload, const std::set<std::uint64_t>& ids) {
  return "window.__TAVRIN_IPC__.__deliverEvent(" + literal(event) + "," + literal(payload) + "," +
         literal(Json(ids)) + ");";
}

std::string channel_delivery_call(std::uint64_t channel, const Json& message) {
  return "window.__TAVRIN_IPC__.__deliverChannelMessage(" + std::to_string(channel) + "," + literal(message) + ");";
}

// No callback is given, so the call's result and script errors go unreported.
void run_page_call(WebKitWebView* view, const std::string& call) {
  webkit_web_view_evaluate_javascript(view, call.data(), static_cast<gssize>(call.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace tavrin::shell::gtk
