/*
 * Reads the nullable C strings of WebKit and GLib into C++ strings; an absent or unparsable
 * address gives an empty result, not an error. The functions share no state and need no order.
 */
#include "shell/gtk/scheme_request.h"

#include "shell/gtk/gobject_ptr.h"

namespace tavrin::shell::gtk {

Headers request_headers(WebKitURISchemeRequest* request) {
  Headers headers;
  SoupMessageHeaders* soup = webkit_uri_scheme_request_get_http_headers(request);
  if (!soup) return headers;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) headers.emplace_back(name, value);
  return headers;
}

std::string decoded_path(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!path) return {};
  GCharPtr decoded(g_uri_unescape_string(path, nullptr));
  // A malformed escape such as "%zz" makes the unescape return null; the path is then used as it
  // came.
  std::string text = decoded ? decoded.get() : path;
  // Runs after decoding and drops one slash only: "/a%20b" gives "a b", "//a" gives "/a".
  if (!text.empty() && text.front() == '/') text.erase(0, 1);
  return text;
}

std::optional<std::string> origin_of(const char* address) {
  if (!address) return std::nullopt;
  GUriPtr uri(g_uri_parse(address, G_URI_FLAGS_NONE, nullptr));
  if (!uri || !g_uri_get_host(uri.get()) || !*g_uri_get_host(uri.get())) return std::nullopt;
  std::string origin = std::string(g_uri_get_scheme(uri.get())) + "://" + g_uri_get_host(uri.get());
  // GLib reports -1 when the address names no port.
  if (g_uri_get_port(uri.get()) != -1) origin += ":" + std::to_string(g_uri_get_port(uri.get()));
  return origin;
}

std::string host_of(const char* address) {
  if (!address) return {};
  GUriPtr uri(g_uri_parse(address, G_URI_FLAGS_NONE, nullptr));
  const char* host = uri ? g_uri_get_host(uri.get()) : nullptr;
  return host ? host : "";
}

}  // namespace tavrin::shell::gtk
