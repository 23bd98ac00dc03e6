/*
 * Turns a SchemeResponse into WebKit's answer to a custom scheme request. Tasks call
 * answer_on_main, which carries request and response to the main thread, where finish_request
 * wraps the body in a stream, adds status and headers, and finishes the request. The other two
 * functions help to build a response before it is handed over.
 */
#include "shell/gtk/scheme_answer.h"

#include <gio/gio.h>

#include <memory>
#include <strings.h>
#include <utility>

namespace tavrin::shell::gtk {
namespace {

// A status not listed gets an empty phrase; the number is still sent.
const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 415: return "Unsupported Media Type";
    case 500: return "Internal Server Error";
    default: return "";
  }
}

// The body's bytes move into a GBytes without a copy.
GBytes* take_bytes(Bytes body) {
  // The vector moves to the heap first, so data() points at memory that lives until the last
  // GBytes reference goes and the callback deletes it.
  auto* owned = new Bytes(std::move(body));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer data) { delete static_cast<Bytes*>(data); }, owned);
}

}  // namespace

void finish_request(WebKitURISchemeRequest* request, SchemeResponse response) {
  // Read before the next line moves the body away; afterwards the size would no longer be
  // reliable.
  const auto length = static_cast<gint64>(response.body.size());
  GBytes* bytes = take_bytes(std::move(response.body));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference, so the bytes live as long as it does.
  g_bytes_unref(bytes);
  auto answer = adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status),
                                        reason_phrase(response.status));
  if (!response.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Appending keeps repeated names as separate entries, where replacing would keep only the last.
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void answer_on_main(Shell& shell, GObjectPtr<WebKitURISchemeRequest> request, SchemeResponse response) {
  // The pair sits behind a shared_ptr because the request's owner cannot be copied, while the
  // posted lambda then can be.
  auto pending = std::make_shared<std::pair<GObjectPtr<WebKitURISchemeRequest>, SchemeResponse>>(
      std::move(request), std::move(response));
  shell.post_to_main([pending] { finish_request(pending->first.get(), std::move(pending->second)); });
}

SchemeResponse text_response(int status, const std::string& text) {
  SchemeResponse response;
  response.status = status;
  response.content_type = "text/plain; charset=utf-8";
  // The type is set twice because finish_request passes the field and the header list to WebKit
  // separately.
  response.headers.emplace_back("Content-Type", response.content_type);
  response.body.assign(text.begin(), text.end());
  return response;
}

// Compares names without regard to case, as HTTP does: an "access-control-allow-origin" set by a
// handler keeps its value and no second one is added.
void add_header_once(SchemeResponse& response, const std::string& name, const std::string& value) {
  for (const auto& header : response.headers) {
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return;
  }
  response.headers.emplace_back(name, value);
}

}  // namespace tavrin::shell::gtk
