// The GTK clipboard behind the shell's clipboard commands. A read asks GTK for
// the offered targets, then for SVG artwork, the first image type in the
// editor's order of preference, the text and the marker, one answer after another on the main
// thread; the calling task waits for the finished answer. A write owns its
// offer until GTK clears it.
#include "shell/gtk/clipboard.h"

#include <gtk/gtk.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/clipboard_image.h"
#include "shell/gtk/app_shell.h"

namespace tavrin::shell::gtk {
namespace {

using Json = nlohmann::json;

// Counts raw bytes before base64, so an image exactly at the limit still passes and becomes
// 5,333,336 characters in the answer.
constexpr std::size_t kImageLimit = 4'000'000;
constexpr std::size_t kTextLimit = 40'000;
constexpr std::size_t kSvgLimit = 4'000'000;
// The order is the preference: with both image/jpeg and image/png on offer, request_image asks for
// the PNG.
constexpr std::array<const char*, 3> kImageTypes = {"image/png", "image/jpeg", "image/webp"};
constexpr const char* kSvgType = "image/svg+xml";
// GTK abandons a selection request its owner never answers; the task waits a little longer.
constexpr auto kReadDeadline = std::chrono::seconds(40);

// gdk_atom_name and g_base64_encode return GLib memory, which must go back through g_free rather
// than delete.
struct GFreeDeleter {
  void operator()(void* pointer) const { g_free(pointer); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

// One read in progress: the answer so far and where it goes.
struct ClipboardRead {
  GtkClipboard* clipboard = nullptr;
  // Shared with the waiting task, so an answer that comes after the deadline still has a promise
  // to land in.
  std::shared_ptr<std::promise<Json>> done;
  Json answer = Json{{"types", Json::array()}};
  std::vector<std::string> targets;
  bool has_text = false;
  bool has_marker = false;
};
using ReadPtr = std::unique_ptr<ClipboardRead>;

bool offers(const ClipboardRead& read, const std::string& type) {
  for (const auto& target : read.targets) {
    if (target == type) return true;
  }
  return false;
}

// Every path of the chain must end here exactly once: a second set_value on the same promise would
// throw. The read is freed on return.
void finish(ReadPtr read) { read->done->set_value(std::move(read->answer)); }

// Like the other callbacks, takes back ownership of the read that was released into the gpointer,
// so it is freed even if this step returns early. A negative length means the marker could not be
// fetched; a length of zero still gives an empty marker, and one over 256 bytes is left out.
void on_marker(GtkClipboard*, GtkSelectionData* data, gpointer pointer) {
  ReadPtr read(static_cast<ClipboardRead*>(pointer));
  if (data && gtk_selection_data_get_length(data) >= 0) {
    const auto* bytes = gtk_selection_data_get_data(data);
    const auto length = static_cast<std::size_t>(gtk_selection_data_get_length(data));
    if (length <= 256) read->answer["marker"] = std::string(reinterpret_cast<const char*>(bytes), length);
  }
  finish(std::move(read));
}

void request_marker(ReadPtr read) {
  if (!read->has_marker) {
    finish(std::move(read));
    return;
  }
  // Copied out before release(): the order in which call arguments are evaluated is unspecified,
  // so read->clipboard in the same call might go through a pointer already emptied.
  GtkClipboard* clipboard = read->clipboard;
  gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string(kArtworkMarkerType), on_marker, read.release());
}

void on_text(GtkClipboard*, const gchar* text, gpointer pointer) {
  ReadPtr read(static_cast<ClipboardRead*>(pointer));
  if (text) {
    // Counts UTF-8 bytes, not characters: 20,001 two-byte letters make 40,002 bytes, so the answer
    // carries textBytes and no text.
    const std::size_t length = std::char_traits<char>::length(text);
    if (length <= kTextLimit) {
      read->answer["text"] = std::string(text, length);
    } else {
      read->answer["textBytes"] = length;
    }
  }
  request_marker(std::move(read));
}

void request_text(ReadPtr read) {
  // A skipped step passes the read straight on, so the marker is still looked for when no text is
  // offered.
  if (!read->has_text) {
    request_marker(std::move(read));
    return;
  }
  GtkClipboard* clipboard = read->clipboard;
  gtk_clipboard_request_text(clipboard, on_text, read.release());
}

void on_image(GtkClipboard*, GtkSelectionData* data, gpointer pointer) {
  ReadPtr read(static_cast<ClipboardRead*>(pointer));
  // GTK reports a failed fetch as a negative length; that and an empty image both leave "image"
  // out of the answer.
  const gint length = data ? gtk_selection_data_get_length(data) : -1;
  if (length > 0) {
    GText type(gdk_atom_name(gtk_selection_data_get_target(data)));
    Json image = {{"type", type ? type.get() : "image/png"}, {"bytes", length}};
    // The type and size are reported either way; only the base64 data depends on the limit.
    if (static_cast<std::size_t>(length) <= kImageLimit) {
      GText base64(g_base64_encode(gtk_selection_data_get_data(data), static_cast<gsize>(length)));
      image["base64"] = base64.get();
    }
    read->answer["image"] = std::move(image);
  }
  request_text(std::move(read));
}

// Asks for one type at most. If that fetch fails, on_image moves on to the text without trying the
// next type in the list.
void request_image(ReadPtr read) {
  for (const char* type : kImageTypes) {
    if (offers(*read, type)) {
      GtkClipboard* clipboard = read->clipboard;
      gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string(type), on_image, read.release());
      return;
    }
  }
  request_text(std::move(read));
}

// SVG text of a vector program; beyond the limit only its size, which the editor refuses.
void on_svg(GtkClipboard*, GtkSelectionData* data, gpointer pointer) {
  ReadPtr read(static_cast<ClipboardRead*>(pointer));
  const gint length = data ? gtk_selection_data_get_length(data) : -1;
  if (length > 0) {
    const auto size = static_cast<std::size_t>(length);
    const auto* text = reinterpret_cast<const gchar*>(gtk_selection_data_get_data(data));
    if (size <= kSvgLimit) {
      // Only text the answer can carry: SVG that is not UTF-8 is left for the other types.
      if (g_utf8_validate(text, length, nullptr)) read->answer["svg"] = std::string(text, size);
    } else {
      read->answer["svgBytes"] = size;
    }
  }
  // Goes on to the image whatever became of the SVG, so one answer can hold both.
  request_image(std::move(read));
}

// First answer of the chain, which decides the later steps. With no atoms the target list stays
// empty, each step is skipped and the reader gets {"types": []} at once instead of waiting for the
// deadline.
void on_targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer pointer) {
  ReadPtr read(static_cast<ClipboardRead*>(pointer));
  for (gint i = 0; atoms && i < count; ++i) {
    GText name(gdk_atom_name(atoms[i]));
    if (name) read->targets.emplace_back(name.get());
  }
  for (const auto& target : read->targets) read->answer["types"].push_back(target);
  // GTK judges this from the atoms, since text is offered under several target names and not just
  // one that offers() could compare.
  read->has_text = atoms && gtk_targets_include_text(atoms, count);
  read->has_marker = offers(*read, kArtworkMarkerType);
  if (offers(*read, kSvgType)) {
    GtkClipboard* clipboard = read->clipboard;
    gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string(kSvgType), on_svg, read.release());
    return;
  }
  request_image(std::move(read));
}

// Each number is registered with its target in write_clipboard and comes back as `info` in
// offer_data, so both sides must agree. All the text targets share kText.
enum TargetInfo : guint { kText = 1, kPng = 2, kMarker = 3 };

// What one write offers; GTK owns it from `set_with_data` until it clears it.
struct ClipboardOffer {
  std::optional<std::string> text;
  std::vector<std::uint8_t> png;
  std::optional<std::string> marker;
};

// GTK calls this whenever a program asks for the content, possibly many times for one offer, so
// the offer is only read here and must keep its data.
void offer_data(GtkClipboard*, GtkSelectionData* data, guint info, gpointer pointer) {
  const auto& offer = *static_cast<const ClipboardOffer*>(pointer);
  switch (info) {
    case kText:
      if (offer.text) gtk_selection_data_set_text(data, offer.text->c_str(), static_cast<gint>(offer.text->size()));
      break;
    case kPng:
      // The 8 is the number of bits per unit, which makes the length a count of bytes.
      gtk_selection_data_set(data, gdk_atom_intern_static_string("image/png"), 8, offer.png.data(), static_cast<gint>(offer.png.size()));
      break;
    case kMarker:
      if (offer.marker) {
        gtk_selection_data_set(data, gdk_atom_intern_static_string(kArtworkMarkerType), 8,
                               reinterpret_cast<const guchar*>(offer.marker->data()), static_cast<gint>(offer.marker->size()));
      }
      break;
    default:
      break;
  }
}

// Runs when GTK gives up the offer, for instance because another copy replaces it; this is the
// matching delete for offer.release() in write_clipboard.
void clear_offer(GtkClipboard*, gpointer pointer) { delete static_cast<ClipboardOffer*>(pointer); }

// A missing key and an explicit null both mean "not given", while an empty string counts as a
// value. Any other type is refused.
std::optional<std::string> optional_text(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw CommandFailure(std::string("invalid args `") + key + "` for command `plugin:clipboard|write`: expected a string");
  return it->get<std::string>();
}

struct TargetListDeleter {
  void operator()(GtkTargetList* list) const { gtk_target_list_unref(list); }
};

}  // namespace

// Must not be called on the main thread: the GTK callbacks that complete the answer run there, and
// waiting would hold them up until the deadline.
Json read_clipboard(AppShell& shell) {
  auto done = std::make_shared<std::promise<Json>>();
  auto answer = done->get_future();
  // The lambda copies the shared pointer because it and the callbacks may outlive this call when
  // the wait times out.
  shell.post_to_main([done] {
    auto read = std::make_unique<ClipboardRead>();
    read->clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    read->done = done;
    GtkClipboard* clipboard = read->clipboard;
    gtk_clipboard_request_targets(clipboard, on_targets, read.release());
  });
  if (answer.wait_for(kReadDeadline) != std::future_status::ready) throw CommandFailure("The clipboard did not answer.");
  return answer.get();
}

void write_clipboard(AppShell& shell, const Json& args) {
  auto offer = std::make_unique<ClipboardOffer>();
  offer->text = optional_text(args, "text");
  offer->marker = optional_text(args, "marker");
  if (auto png = optional_text(args, "png")) {
    const std::string bytes = clipboard_png_bytes(*png);
    offer->png.assign(bytes.begin(), bytes.end());
  }
  // An empty PNG counts as nothing, but an empty text does not: {"text": ""} is still put on the
  // clipboard.
  if (!offer->text && offer->png.empty() && !offer->marker) throw CommandFailure("Nothing to put on the clipboard.");
  // The lambda borrows the local offer by reference, so it has to finish before this function
  // returns.
  shell.on_main([&] {
    std::unique_ptr<GtkTargetList, TargetListDeleter> list(gtk_target_list_new(nullptr, 0));
    if (offer->text) gtk_target_list_add_text_targets(list.get(), kText);
    if (!offer->png.empty()) gtk_target_list_add(list.get(), gdk_atom_intern_static_string("image/png"), 0, kPng);
    if (offer->marker) gtk_target_list_add(list.get(), gdk_atom_intern_static_string(kArtworkMarkerType), 0, kMarker);
    gint count = 0;
    // GTK takes the offer as an array of entries, so the list is flattened; the text targets alone
    // can add several, hence the count from GTK.
    GtkTargetEntry* entries = gtk_target_table_new_from_list(list.get(), &count);
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // The offer is still owned here during the call. When GTK refuses, it ignores the callbacks,
    // and the unique_ptr frees the offer as the exception leaves.
    const gboolean taken = gtk_clipboard_set_with_data(clipboard, entries, static_cast<guint>(count), offer_data, clear_offer, offer.get());
    // Freed before the check below, so the throw does not leak the table.
    gtk_target_table_free(entries, count);
    if (!taken) throw CommandFailure("The clipboard could not be written.");
    offer.release();  // GTK frees it through clear_offer.
    // Other programs may read the offer after this program has gone.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  });
}

}  // namespace tavrin::shell::gtk

namespace tavrin::shell::gtk {

// Handles reading and writing through GTK and leaves other operations to the base class. A write
// has no result, so it answers JSON null.
Json AppShell::clipboard_builtin(const std::string& operation, const Json& args) {
  if (operation == "read") return read_clipboard(*this);
  if (operation == "write") {
    write_clipboard(*this, args);
    return nullptr;
  }
  return Shell::clipboard_builtin(operation, args);
}

}  // namespace tavrin::shell::gtk
