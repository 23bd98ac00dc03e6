#include "shell/gtk/body_reader.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace tavrin::shell::gtk {
namespace {

constexpr std::size_t kChunk = std::size_t{8} << 20;
constexpr std::size_t kLargestHint = std::size_t{1} << 30;
// The web view hands the body over complete; reading a body up to this size
// on the main thread costs a few milliseconds and spares two thread hops.
constexpr std::size_t kReadInPlace = std::size_t{16} << 20;

struct BodyRead {
  GObjectPtr<GInputStream> stream;  // released on the main thread
  std::optional<Bytes> body;
  std::function<void(std::optional<Bytes>)> done;
};

// Blocking reads until the end of the stream; nothing on a read error.
std::optional<Bytes> read_to_end(GInputStream* stream, std::size_t size_hint) {
  // Room beyond the hint lets the final, empty read end without growing the buffer.
  Bytes data(std::min(size_hint, kLargestHint) + kChunk);
  std::size_t filled = 0;
  for (;;) {
    if (data.size() - filled < kChunk) data.resize(std::max(filled + kChunk, data.size() * 2));
    GError* error = nullptr;
    const gssize count = g_input_stream_read(stream, data.data() + filled, data.size() - filled, nullptr, &error);
    if (count < 0) {
      GErrorPtr owned(error);
      return std::nullopt;
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  data.resize(filled);
  return data;
}

}  // namespace

void read_body(Shell& shell, GObjectPtr<GInputStream> stream, std::size_t size_hint,
               std::function<void(std::optional<Bytes>)> done) {
  if (!stream) {
    done(Bytes{});
    return;
  }
  if (size_hint <= kReadInPlace) {
    auto body = read_to_end(stream.get(), size_hint);
    stream.reset();
    done(std::move(body));
    return;
  }
  auto read = std::make_shared<BodyRead>();
  read->stream = std::move(stream);
  read->done = std::move(done);
  shell.spawn_task([&shell, read, size_hint] {
    read->body = read_to_end(read->stream.get(), size_hint);
    shell.post_to_main([read] {
      read->stream.reset();
      read->done(std::move(read->body));
    });
  });
}

}  // namespace tavrin::shell::gtk
