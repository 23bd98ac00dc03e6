// Owners for GLib, GObject and libsoup handles: each releases its handle
// once, when it goes away.
#pragma once

#include <glib-object.h>
#include <libsoup/soup.h>

#include <memory>
#include <utility>

namespace tavrin::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a reference the caller already owns ("transfer full").
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}
// Adds a reference of its own to an object the caller does not own.
template <typename T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GUriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriDeleter>;

struct SoupHeadersDeleter {
  void operator()(SoupMessageHeaders* headers) const { soup_message_headers_unref(headers); }
};
using SoupHeadersPtr = std::unique_ptr<SoupMessageHeaders, SoupHeadersDeleter>;

}  // namespace tavrin::shell::gtk
