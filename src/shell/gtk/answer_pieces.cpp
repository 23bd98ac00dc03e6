#include "shell/gtk/answer_pieces.h"

#include <gio/gunixfdlist.h>
#include <openssl/evp.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <span>
#include <vector>

#include "config/app_context.h"
#include "platform/shared_memory.h"
#include "shell/gtk/app_shell.h"
#include "shell/gtk/scheme_request.h"

namespace tavrin::shell::gtk {
namespace {

// 4 MiB strings: texts are cut at 4 MiB, bytes at 3 MiB (4 MiB of base64).
constexpr std::size_t kPieceSize = std::size_t{4} << 20;
constexpr std::size_t kBytesPerPiece = kPieceSize / 4 * 3;
// Pieces on their way at once: the host prepares the next while the page
// takes the last (64 MiB under load: 10.6 s one at a time, 8.2 s four at a time).
constexpr std::size_t kPiecesInFlight = 4;
constexpr const char* kDeliverPiece = "window.__TAVRIN_IPC__.__deliverPiece(request, index, piece);";
// The message the web process extension answers (web_extension.c).
constexpr const char* kWholeAnswerMessage = "tavrin-answer";

struct Delivery {
  AppShell* shell = nullptr;
  PieceRoute route;
  PieceKind kind = PieceKind::Bytes;
  Bytes bytes;
  std::string text;
  std::vector<std::size_t> ends;  // end offset of each piece
  std::size_t next = 0;
  std::size_t in_flight = 0;
  bool abandoned = false;
};

std::span<const std::uint8_t> whole_of(const Delivery& delivery) {
  if (delivery.kind == PieceKind::Bytes) return delivery.bytes;
  return {reinterpret_cast<const std::uint8_t*>(delivery.text.data()), delivery.text.size()};
}

// Piece ends: every 3 MiB of bytes; a text's pieces end on character boundaries.
std::vector<std::size_t> piece_ends(const Delivery& delivery) {
  std::vector<std::size_t> ends;
  if (delivery.kind == PieceKind::Bytes) {
    for (std::size_t end = 0; end < delivery.bytes.size();) {
      end = std::min(end + kBytesPerPiece, delivery.bytes.size());
      ends.push_back(end);
    }
    return ends;
  }
  const std::string& text = delivery.text;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(start + kPieceSize, text.size());
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    ends.push_back(end);
    start = end;
  }
  return ends;
}

// Bytes as base64: an ASCII string argument, which the page decodes
// straight into its buffer (Uint8Array.prototype.setFromBase64).
std::string base64(std::span<const std::uint8_t> bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// A string GVariant over the text's own memory, which it then owns.
GVariant* string_variant(std::string text) {
  auto* owned = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(owned->c_str(), owned->size() + 1,
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GVariant* variant = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE);
  g_bytes_unref(bytes);
  return variant;
}

// The route's view while it still shows the page that asked.
WebKitWebView* asking_page(AppShell& shell, const PieceRoute& route) {
  ShellWindow* window = shell.window_by_id(route.window);
  if (!window || window->navigation != route.navigation) return nullptr;
  auto origin = origin_of(webkit_web_view_get_uri(window->view));
  if (!origin || *origin != config::kAssetOrigin) return nullptr;
  return window->view;
}

using DeliveryPtr = std::shared_ptr<Delivery>;

void send_more(const DeliveryPtr& delivery);

void abandon(const DeliveryPtr& delivery) {
  if (!delivery->abandoned) delivery->shell->piece_counts().abandoned += 1;
  delivery->abandoned = true;
}

void piece_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<DeliveryPtr> held(static_cast<DeliveryPtr*>(data));
  DeliveryPtr delivery = *held;
  delivery->in_flight -= 1;
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    g_error_free(error);
    // The page is gone or refused the piece: the rest would not arrive either.
    abandon(delivery);
    return;
  }
  send_more(delivery);
}

// Keeps a few pieces on their way, so that the host prepares the next piece
// while the page takes the last one.
void send_more(const DeliveryPtr& delivery) {
  while (!delivery->abandoned && delivery->in_flight < kPiecesInFlight && delivery->next < delivery->ends.size()) {
    WebKitWebView* view = asking_page(*delivery->shell, delivery->route);
    if (!view) {
      abandon(delivery);
      return;
    }
    const std::size_t index = delivery->next;
    const std::size_t start = index == 0 ? 0 : delivery->ends[index - 1];
    const std::size_t end = delivery->ends[index];
    std::string piece = delivery->kind == PieceKind::Bytes
                            ? base64(std::span<const std::uint8_t>(delivery->bytes).subspan(start, end - start))
                            : delivery->text.substr(start, end - start);
    delivery->next += 1;
    delivery->in_flight += 1;
    delivery->shell->piece_counts().sent += 1;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "request", g_variant_new_string(delivery->route.request.c_str()));
    g_variant_builder_add(&builder, "{sv}", "index", g_variant_new_uint32(static_cast<guint32>(index)));
    g_variant_builder_add(&builder, "{sv}", "piece", string_variant(std::move(piece)));
    webkit_web_view_call_async_javascript_function(view, kDeliverPiece, -1, g_variant_builder_end(&builder), nullptr,
                                                   nullptr, nullptr, piece_done, new DeliveryPtr(delivery));
  }
}

const char* kind_name(PieceKind kind) {
  switch (kind) {
    case PieceKind::Bytes: return "bytes";
    case PieceKind::Text: return "text";
    case PieceKind::Json: return "json";
  }
  return "";
}

void whole_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<DeliveryPtr> held(static_cast<DeliveryPtr*>(data));
  DeliveryPtr delivery = *held;
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error) {
    // No extension in this web process answers the message: the pieces go
    // as calls instead.
    const bool unhandled = g_error_matches(error, WEBKIT_USER_MESSAGE_ERROR, WEBKIT_USER_MESSAGE_UNHANDLED_MESSAGE);
    g_error_free(error);
    if (unhandled) {
      send_more(delivery);
    } else {
      abandon(delivery);
    }
    return;
  }
  GVariant* accepted = webkit_user_message_get_parameters(reply);
  // The page took it only when the request was still one of its own.
  if (!accepted || !g_variant_is_of_type(accepted, G_VARIANT_TYPE_BOOLEAN) || !g_variant_get_boolean(accepted)) {
    abandon(delivery);
  }
  g_object_unref(reply);
}

// The whole answer in one message: an in-memory file with its bytes, which
// the web process extension maps and hands to the page as an ArrayBuffer.
// Nothing is encoded and the bytes cross into the web process without a
// copy; 64 MiB took a third of the time of 4 MiB base64 calls.
void send_whole(const DeliveryPtr& delivery) {
  WebKitWebView* view = asking_page(*delivery->shell, delivery->route);
  if (!view) {
    abandon(delivery);
    return;
  }
  int fd = -1;
  try {
    fd = platform::shared_copy(whole_of(*delivery)).release();
  } catch (const platform::OsError&) {
    // No in-memory file (a full memory limit, say): the calls need none.
    send_more(delivery);
    return;
  }
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);
  GVariant* parameters = g_variant_new("(ssts)", delivery->route.request.c_str(), kind_name(delivery->kind),
                                       static_cast<guint64>(whole_of(*delivery).size()), config::kAssetOrigin);
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(kWholeAnswerMessage, parameters, fds);
  g_object_unref(fds);
  delivery->shell->piece_counts().sent += 1;
  webkit_web_view_send_message_to_page(view, message, nullptr, whole_done, new DeliveryPtr(delivery));
}

}  // namespace

Json deliver_in_pieces(AppShell& shell, PieceRoute route, PieceKind kind, Bytes bytes, std::string text) {
  auto delivery = std::make_shared<Delivery>();
  delivery->shell = &shell;
  delivery->route = std::move(route);
  delivery->kind = kind;
  delivery->bytes = std::move(bytes);
  delivery->text = std::move(text);
  delivery->ends = piece_ends(*delivery);
  const std::size_t length = kind == PieceKind::Bytes ? delivery->bytes.size() : delivery->text.size();
  Json note = {{"kind", kind_name(kind)}, {"pieces", delivery->ends.size()}, {"length", length}};
  send_whole(delivery);
  return note;
}

}  // namespace tavrin::shell::gtk
