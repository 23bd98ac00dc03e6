#include "shell/gtk/command_bridge.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>

#include "shell/command_router.h"
#include "shell/gtk/app_shell.h"
#include "shell/gtk/body_reader.h"
#include "shell/gtk/scheme_answer.h"
#include "shell/gtk/scheme_request.h"

namespace tavrin::shell::gtk {
namespace {

constexpr const char* kJsonType = "application/json";
constexpr const char* kRawType = "application/octet-stream";

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (lower(key) == lower(name)) return value;
  }
  return std::nullopt;
}

// "application/json; charset=utf-8" -> "application/json"
std::string media_type(const Headers& headers) {
  std::string type = find_header(headers, "Content-Type").value_or("");
  type = type.substr(0, type.find(';'));
  type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
  return lower(type);
}

// Headers the web view adds by itself; the rest is the page's own.
bool is_transport_header(const std::string& name) {
  static const char* const transport[] = {"origin", "content-type", "content-length", "referer", "user-agent",
                                          "accept", "accept-encoding", "accept-language", "cache-control",
                                          "pragma", "connection", "host"};
  const std::string key = lower(name);
  if (key.rfind("sec-", 0) == 0) return true;
  return std::any_of(std::begin(transport), std::end(transport), [&](const char* t) { return key == t; });
}

SchemeResponse bridge_answer(int status, const char* content_type, std::string_view text) {
  SchemeResponse response;
  response.status = status;
  response.content_type = content_type;
  response.headers = {{"Content-Type", content_type}, {"Access-Control-Allow-Origin", config::kAssetOrigin}};
  response.body.assign(text.begin(), text.end());
  return response;
}

std::string to_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Answers one call exactly once, on the main thread, from whichever thread
// the command ends on.
class BridgeResponder final : public Responder {
 public:
  BridgeResponder(AppShell& shell, GObjectPtr<WebKitURISchemeRequest> request)
      : shell_(shell), request_(std::move(request)) {}
  ~BridgeResponder() override { reject("The command ended without an answer."); }

  void resolve(const Json& value) override { answer(bridge_answer(200, kJsonType, to_json(value))); }
  void resolve_raw(Bytes bytes) override {
    SchemeResponse response = bridge_answer(200, kRawType, {});
    response.body = std::move(bytes);
    answer(std::move(response));
  }
  void reject(const std::string& message) override { answer(bridge_answer(400, kJsonType, to_json(message))); }

 private:
  void answer(SchemeResponse response) {
    GObjectPtr<WebKitURISchemeRequest> request;
    {
      std::lock_guard lock(mutex_);
      request = std::move(request_);
    }
    if (request) answer_on_main(shell_, std::move(request), std::move(response));
  }

  AppShell& shell_;
  std::mutex mutex_;
  GObjectPtr<WebKitURISchemeRequest> request_;
};

// A channel the page created; messages go to that window's page in order.
class PageChannel final : public Channel {
 public:
  PageChannel(AppShell& shell, std::uint64_t window_id, std::uint64_t id)
      : shell_(shell), window_id_(window_id), id_(id) {}
  void send(const Json& message) override { shell_.send_to_channel(window_id_, id_, message); }

 private:
  AppShell& shell_;
  std::uint64_t window_id_;
  std::uint64_t id_;
};

// The request's Origin and the calling page must both be the asset origin.
bool from_own_page(WebKitWebView* view, const Headers& headers) {
  auto origin = find_header(headers, "Origin");
  auto page = origin_of(webkit_web_view_get_uri(view));
  return origin && *origin == config::kAssetOrigin && page && *page == config::kAssetOrigin;
}

struct PendingCall {
  std::uint64_t window_id = 0;
  std::string name;
  std::string type;
  Headers headers;
};

void dispatch_call(AppShell& shell, PendingCall pending, const std::shared_ptr<BridgeResponder>& responder,
                   Bytes body) {
  ShellWindow* window = shell.window_by_id(pending.window_id);
  if (!window) {
    responder->reject("The calling window has closed.");
    return;
  }
  CommandCall call;
  call.name = std::move(pending.name);
  call.window_label = window->label;
  if (const char* uri = webkit_web_view_get_uri(window->view)) {
    call.page_url = uri;
  } else {
    call.page_url_error = "The calling page's address cannot be read.";
  }
  if (pending.type == kRawType) {
    call.raw = true;
    call.body = std::move(body);
  } else {
    Json args = body.empty() ? Json::object() : Json::parse(body.begin(), body.end(), nullptr, false);
    if (args.is_null()) args = Json::object();
    if (args.is_discarded() || !args.is_object()) {
      responder->reject("The arguments of " + call.name + " are not a JSON object.");
      return;
    }
    call.args = std::move(args);
  }
  for (auto& [key, value] : pending.headers) {
    if (!is_transport_header(key)) call.headers.emplace_back(std::move(key), std::move(value));
  }
  const std::uint64_t window_id = pending.window_id;
  call.channel = [&shell, window_id](std::uint64_t id) -> std::shared_ptr<Channel> {
    return std::make_shared<PageChannel>(shell, window_id, id);
  };
  try {
    route_command(shell, shell.builder(), shell.context(), std::move(call), responder);
  } catch (const std::exception& error) {
    responder->reject(error.what());
  }
}

void serve_command_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<AppShell*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  ShellWindow* window = shell.window_of_view(view);
  Headers headers = request_headers(request);
  // No preflight is ever sent and the body arrives even when the page may
  // not read the answer: who sent it is settled before anything else.
  if (!window || !from_own_page(view, headers)) {
    finish_request(request, bridge_answer(403, "text/plain; charset=utf-8",
                                          "Commands are accepted only from the editor's own pages."));
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST") {
    finish_request(request, bridge_answer(405, kJsonType, to_json("Commands are sent with POST.")));
    return;
  }
  PendingCall pending;
  pending.window_id = window->id;
  pending.name = decoded_path(request);
  pending.type = media_type(headers);
  if (pending.name.empty()) {
    finish_request(request, bridge_answer(400, kJsonType, to_json("A command needs a name.")));
    return;
  }
  if (pending.type != kJsonType && pending.type != kRawType) {
    finish_request(request, bridge_answer(415, kJsonType,
                                          to_json("A command body is JSON (application/json) or raw bytes "
                                                  "(application/octet-stream).")));
    return;
  }
  std::size_t size_hint = 0;
  if (auto length = find_header(headers, "Content-Length")) size_hint = std::strtoull(length->c_str(), nullptr, 10);
  pending.headers = std::move(headers);

  auto responder = std::make_shared<BridgeResponder>(shell, retain(request));
  read_body(shell, adopt(webkit_uri_scheme_request_get_http_body(request)), size_hint,
            [&shell, pending = std::move(pending), responder](std::optional<Bytes> body) mutable {
              if (!body) {
                responder->reject("The command's body could not be read.");
                return;
              }
              dispatch_call(shell, std::move(pending), responder, std::move(*body));
            });
}

}  // namespace

void register_command_bridge(AppShell& shell) {
  webkit_web_context_register_uri_scheme(shell.web_context(), config::kIpcScheme, serve_command_request, &shell,
                                         nullptr);
}

}  // namespace tavrin::shell::gtk
