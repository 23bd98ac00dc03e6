#include "shell/gtk/command_bridge.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <mutex>
#include <string_view>

#include "shell/command_router.h"
#include "shell/body_pieces.h"
#include "shell/gtk/answer_pieces.h"
#include "shell/gtk/app_shell.h"
#include "shell/gtk/body_reader.h"
#include "shell/gtk/scheme_answer.h"
#include "shell/gtk/scheme_request.h"
#include "shell/json_depth.h"

namespace tavrin::shell::gtk {
namespace {

constexpr const char* kJsonType = "application/json";
constexpr const char* kRawType = "application/octet-stream";
// JSON arguments followed by long texts of theirs as raw UTF-8 (see below).
constexpr const char* kTextsType = "application/x-tavrin-texts";

// The page bridge's own headers; commands never see them.
constexpr std::string_view kBridgeHeaderPrefix = "x-tavrin-bridge-";
constexpr const char* kTokenHeader = "x-tavrin-bridge-token";
constexpr const char* kLengthHeader = "x-tavrin-bridge-length";
constexpr const char* kRequestHeader = "x-tavrin-bridge-request";
constexpr const char* kUploadHeader = "x-tavrin-bridge-upload";
constexpr const char* kPieceHeader = "x-tavrin-bridge-piece";
constexpr const char* kTotalHeader = "x-tavrin-bridge-total";
constexpr const char* kArgsLengthHeader = "x-tavrin-bridge-args";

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

// A header of decimal digits only; nothing when absent or anything else.
std::optional<std::uint64_t> number_header(const Headers& headers, std::string_view name) {
  auto text = find_header(headers, name);
  if (!text || text->empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// "application/json; charset=utf-8" -> "application/json"
std::string media_type(const Headers& headers) {
  std::string type = find_header(headers, "Content-Type").value_or("");
  type = type.substr(0, type.find(';'));
  type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
  return lower(type);
}

// Headers the web view adds by itself and the bridge's own; the rest is the page's.
bool is_transport_header(const std::string& name) {
  static const char* const transport[] = {"origin", "content-type", "content-length", "referer", "user-agent",
                                          "accept", "accept-encoding", "accept-language", "cache-control",
                                          "pragma", "connection", "host"};
  const std::string key = lower(name);
  if (key.rfind("sec-", 0) == 0 || key.rfind(kBridgeHeaderPrefix, 0) == 0) return true;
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
// the command ends on. A large answer goes to the asking page in pieces.
class BridgeResponder final : public Responder {
 public:
  BridgeResponder(AppShell& shell, GObjectPtr<WebKitURISchemeRequest> request, PieceRoute route)
      : shell_(shell), request_(std::move(request)), route_(std::move(route)) {}
  ~BridgeResponder() override { reject("The command ended without an answer."); }

  void resolve(const Json& value) override {
    // A string argument ends at its first NUL: a text holding one goes as JSON.
    if (value.is_string() && value.get_ref<const std::string&>().size() > kPiecedAnswerFrom &&
        value.get_ref<const std::string&>().find('\0') == std::string::npos) {
      answer_in_pieces(PieceKind::Text, {}, value.get<std::string>());
      return;
    }
    std::string text = to_json(value);
    if (text.size() > kPiecedAnswerFrom) {
      answer_in_pieces(PieceKind::Json, {}, std::move(text));
      return;
    }
    answer(bridge_answer(200, kJsonType, text));
  }
  void resolve_raw(Bytes bytes) override {
    if (bytes.size() > kPiecedAnswerFrom) {
      answer_in_pieces(PieceKind::Bytes, std::move(bytes), {});
      return;
    }
    SchemeResponse response = bridge_answer(200, kRawType, {});
    response.body = std::move(bytes);
    answer(std::move(response));
  }
  void reject(const std::string& message) override { answer(bridge_answer(400, kJsonType, to_json(message))); }

 private:
  GObjectPtr<WebKitURISchemeRequest> take_request() {
    std::lock_guard lock(mutex_);
    return std::move(request_);
  }

  void answer(SchemeResponse response) {
    if (auto request = take_request()) answer_on_main(shell_, std::move(request), std::move(response));
  }

  void answer_in_pieces(PieceKind kind, Bytes bytes, std::string text) {
    auto request = take_request();
    if (!request) return;
    if (route_.request.empty()) {
      // Only the page bridge's own requests can take an answer in pieces.
      answer_on_main(shell_, std::move(request), bridge_answer(400, kJsonType, to_json("The answer is too large.")));
      return;
    }
    auto pending = std::make_shared<Pending>(Pending{std::move(request), kind, std::move(bytes), std::move(text)});
    shell_.post_to_main([&shell = shell_, route = route_, pending] {
      Json note = deliver_in_pieces(shell, route, pending->kind, std::move(pending->bytes), std::move(pending->text));
      finish_request(pending->request.get(), bridge_answer(200, kPiecesType, to_json(note)));
    });
  }

  struct Pending {
    GObjectPtr<WebKitURISchemeRequest> request;
    PieceKind kind;
    Bytes bytes;
    std::string text;
  };

  AppShell& shell_;
  std::mutex mutex_;
  GObjectPtr<WebKitURISchemeRequest> request_;
  PieceRoute route_;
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

// A body of kTextsType: `args_length` bytes of JSON {"args": {…}, "texts":
// [[pointer, length], …]}, then each text's UTF-8 bytes in that order; every
// text is put into the arguments at its JSON pointer. Nothing when the body
// does not add up or a text is not valid UTF-8.
std::optional<Json> arguments_with_texts(const Bytes& body, std::uint64_t args_length) {
  if (args_length > body.size()) return std::nullopt;
  const auto args_end = body.begin() + static_cast<std::ptrdiff_t>(args_length);
  Json header = Json::parse(body.begin(), args_end, nullptr, false);
  if (header.is_discarded() || !header.is_object()) return std::nullopt;
  auto args = header.find("args");
  auto texts = header.find("texts");
  if (args == header.end() || !args->is_object() || texts == header.end() || !texts->is_array()) return std::nullopt;
  std::size_t offset = args_length;
  try {
    for (const Json& text : *texts) {
      if (!text.is_array() || text.size() != 2 || !text[0].is_string() || !text[1].is_number_unsigned()) {
        return std::nullopt;
      }
      // A pointer may not build nesting deeper than the arguments themselves may have.
      const auto& pointer = text[0].get_ref<const std::string&>();
      if (static_cast<std::size_t>(std::count(pointer.begin(), pointer.end(), '/')) > kMaxJsonDepth) return std::nullopt;
      const auto length = text[1].get<std::uint64_t>();
      if (length > body.size() - offset) return std::nullopt;
      const auto* start = reinterpret_cast<const char*>(body.data() + offset);
      if (!g_utf8_validate_len(start, static_cast<gsize>(length), nullptr)) return std::nullopt;
      (*args)[Json::json_pointer(text[0].get<std::string>())] = std::string(start, length);
      offset += length;
    }
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  if (offset != body.size() || !args->is_object()) return std::nullopt;
  return std::move(*args);
}

struct PendingCall {
  std::uint64_t window_id = 0;
  std::string name;
  std::string type;
  std::uint64_t args_length = 0;
  Headers headers;
};

// The call as commands see it, without its body.
std::optional<CommandCall> call_from(AppShell& shell, PendingCall& pending) {
  ShellWindow* window = shell.window_by_id(pending.window_id);
  if (!window) return std::nullopt;
  CommandCall call;
  call.name = pending.name;
  call.window_label = window->label;
  if (const char* uri = webkit_web_view_get_uri(window->view)) {
    call.page_url = uri;
  } else {
    call.page_url_error = "The calling page's address cannot be read.";
  }
  for (const auto& [key, value] : pending.headers) {
    if (!is_transport_header(key)) call.headers.emplace_back(key, value);
  }
  const std::uint64_t window_id = pending.window_id;
  call.channel = [&shell, window_id](std::uint64_t id) -> std::shared_ptr<Channel> {
    return std::make_shared<PageChannel>(shell, window_id, id);
  };
  return call;
}

void dispatch_call(AppShell& shell, PendingCall pending, const std::shared_ptr<BridgeResponder>& responder,
                   Bytes body) {
  auto made = call_from(shell, pending);
  if (!made) {
    responder->reject("The calling window has closed.");
    return;
  }
  CommandCall call = std::move(*made);
  const std::string not_json = "The arguments of " + call.name + " are not a JSON object.";
  // Arguments nested beyond the bound are refused before any parse.
  const std::size_t json_length =
      pending.type == kTextsType ? static_cast<std::size_t>(std::min<std::uint64_t>(pending.args_length, body.size()))
                                 : body.size();
  if (pending.type != kRawType &&
      json_nesting_exceeds(std::string_view(reinterpret_cast<const char*>(body.data()), json_length))) {
    responder->reject(kJsonTooDeep);
    return;
  }
  if (pending.type == kRawType) {
    call.raw = true;
    call.body = std::move(body);
  } else if (pending.type == kTextsType) {
    auto args = arguments_with_texts(body, pending.args_length);
    if (!args) {
      responder->reject(not_json);
      return;
    }
    call.args = std::move(*args);
  } else {
    Json args = body.empty() ? Json::object() : Json::parse(body.begin(), body.end(), nullptr, false);
    if (args.is_null()) args = Json::object();
    if (args.is_discarded() || !args.is_object()) {
      responder->reject(not_json);
      return;
    }
    call.args = std::move(args);
  }
  try {
    route_command(shell, shell.builder(), shell.context(), std::move(call), responder);
  } catch (const std::exception& error) {
    responder->reject(error.what());
  }
}

// One piece of a body that arrives in pieces: checked like the command,
// read into its place, and the command run once the body is complete.
void take_piece(AppShell& shell, WebKitURISchemeRequest* request, PendingCall pending,
                const std::shared_ptr<BridgeResponder>& responder, std::uint64_t length) {
  const auto upload = find_header(pending.headers, kUploadHeader).value_or("");
  const auto index = number_header(pending.headers, kPieceHeader);
  const auto total = number_header(pending.headers, kTotalHeader);
  BodyPieces& pieces = shell.body_pieces();
  if (upload.empty() || !index || !total) {
    pieces.drop(pending.window_id, upload);
    responder->reject(kBodyIncomplete);
    return;
  }
  auto call = call_from(shell, pending);
  if (!call) {
    responder->reject("The calling window has closed.");
    return;
  }
  try {
    check_caller(shell, shell.builder(), shell.context(), *call);
  } catch (const std::exception& refusal) {
    pieces.drop(pending.window_id, upload);
    responder->reject(refusal.what());
    return;
  }
  auto placed = pieces.place(pending.window_id, upload, pending.name, *index, *total, length);
  if (auto* refusal = std::get_if<std::string>(&placed)) {
    responder->reject(*refusal);
    return;
  }
  auto body = adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!read_exact(body.get(), std::get<PieceTarget>(placed).bytes)) {
    pieces.drop(pending.window_id, upload);
    responder->reject(kBodyIncomplete);
    return;
  }
  auto whole = pieces.arrived(pending.window_id, upload);
  if (!whole) {
    responder->resolve(nullptr);
    return;
  }
  dispatch_call(shell, std::move(pending), responder, std::move(*whole));
}

void serve_command_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<AppShell*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  ShellWindow* window = shell.window_of_view(view);
  Headers headers = request_headers(request);
  // No preflight is ever sent and the body arrives even when the page may
  // not read the answer: who sent it is settled before anything else. Only
  // the page bridge knows the token, so no other script of the page (a
  // `fetch` with a Blob body would crash WebKit's body reader) gets as far
  // as the body.
  if (!window || !from_own_page(view, headers) || find_header(headers, kTokenHeader) != shell.bridge_token()) {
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
  if (pending.type != kJsonType && pending.type != kRawType && pending.type != kTextsType) {
    finish_request(request, bridge_answer(415, kJsonType,
                                          to_json("A command body is JSON (application/json) or raw bytes "
                                                  "(application/octet-stream).")));
    return;
  }
  const auto length = number_header(headers, kLengthHeader);
  if (pending.type == kTextsType) pending.args_length = number_header(headers, kArgsLengthHeader).value_or(0);
  PieceRoute route{window->id, window->navigation, find_header(headers, kRequestHeader).value_or("")};
  pending.headers = std::move(headers);
  auto responder = std::make_shared<BridgeResponder>(shell, retain(request), std::move(route));
  if (!length) {
    responder->reject(kBodyIncomplete);
    return;
  }
  if (find_header(pending.headers, kUploadHeader)) {
    take_piece(shell, request, std::move(pending), responder, *length);
    return;
  }
  if (*length > kBodyPieceSize) {
    responder->reject(kBodyTooLarge);
    return;
  }
  Bytes body = exact_buffer(static_cast<std::size_t>(*length));
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!read_exact(stream.get(), body)) {
    responder->reject(kBodyIncomplete);
    return;
  }
  dispatch_call(shell, std::move(pending), responder, std::move(body));
}

}  // namespace

void register_command_bridge(AppShell& shell) {
  webkit_web_context_register_uri_scheme(shell.web_context(), config::kIpcScheme, serve_command_request, &shell,
                                         nullptr);
}

}  // namespace tavrin::shell::gtk
