#include "shell/gtk/body_reader.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace tavrin::shell::gtk {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr std::size_t kLargestHint = std::size_t{1} << 30;

struct BodyRead {
  GObjectPtr<GInputStream> stream;
  Bytes data;
  std::size_t filled = 0;
  std::function<void(std::optional<Bytes>)> done;
};

void read_next(std::unique_ptr<BodyRead> read);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GError* error = nullptr;
  const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (count < 0) {
    GErrorPtr owned(error);
    read->done(std::nullopt);
    return;
  }
  if (count == 0) {
    read->data.resize(read->filled);
    read->done(std::move(read->data));
    return;
  }
  read->filled += static_cast<std::size_t>(count);
  read_next(std::move(read));
}

void read_next(std::unique_ptr<BodyRead> read) {
  if (read->data.size() - read->filled < kChunk) {
    read->data.resize(std::max(read->filled + kChunk, read->data.size() * 2));
  }
  GInputStream* stream = read->stream.get();
  guint8* target = read->data.data() + read->filled;
  const gsize room = read->data.size() - read->filled;
  g_input_stream_read_async(stream, target, room, G_PRIORITY_DEFAULT, nullptr, on_read, read.release());
}

}  // namespace

void read_body(GObjectPtr<GInputStream> stream, std::size_t size_hint,
               std::function<void(std::optional<Bytes>)> done) {
  if (!stream) {
    done(Bytes{});
    return;
  }
  auto read = std::make_unique<BodyRead>();
  read->stream = std::move(stream);
  read->done = std::move(done);
  // Room beyond the hint lets the final, empty read end without growing the buffer.
  read->data.resize(std::min(size_hint, kLargestHint) + kChunk);
  read_next(std::move(read));
}

}  // namespace tavrin::shell::gtk
