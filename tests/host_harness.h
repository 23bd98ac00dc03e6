// An in-process host on the headless shell: the real registrations, context
// and dispatcher, with a small asset table made in the test.
#pragma once

#include <brotli/encode.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "main/dispatcher.h"
#include "main/startup.h"
#include "shell/headless/headless_shell.h"

namespace tavrin::testing {

using shell::Json;

// The buffer has the encoder's upper bound for this input and 16 bytes more. The variable size
// goes in as the capacity and comes back as the bytes written, so the resize cuts off the unused
// rest.
inline std::vector<std::uint8_t> brotli(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// Keeps the compressed bytes alive for the table's views.
class TestAssets {
 public:
  explicit TestAssets(std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files,
                      std::vector<std::string> digests = {})
      : files_(std::move(files)) {
    std::vector<shell::AssetEntry> entries;
    // The entries point into the buffers of files_, which must not change once the table is built.
    // Moving the object keeps these views valid, since a moved vector keeps its buffer, and the
    // unique_ptr member rules out copies.
    for (const auto& [key, bytes] : files_) entries.push_back({key, {bytes.data(), bytes.size()}});
    table_ = std::make_unique<shell::AssetTable>(std::move(entries), std::move(digests));
  }
  static TestAssets pages() {
    return TestAssets({{"/index.html", brotli("<!doctype html><title>editor</title>")},
                       {"/docs/index.html", brotli("<!doctype html><title>docs</title>")},
                       {"/assets/index-a1b2c3d4.js", brotli("console.log(1)")}},
                      {"'sha256-b'", "'sha256-a'"});
  }
  const shell::AssetTable& table() const { return *table_; }

 private:
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files_;
  std::unique_ptr<shell::AssetTable> table_;
};

// Holds a command's answer for the thread that waits for it, as an object with one key: ok, raw or
// error. A raw answer keeps only its byte count. A second answer replaces the first, but answers()
// reveals it.
class RecordingResponder : public shell::Responder {
 public:
  void resolve(const Json& value) override { finish({{"ok", value}}); }
  void resolve_raw(shell::Bytes bytes) override { finish({{"raw", bytes.size()}}); }
  void reject(const std::string& message) override { finish({{"error", message}}); }
  bool done() const { return answers_ > 0; }
  int answers() const { return answers_; }
  Json answer() {
    std::lock_guard lock(mutex_);
    return answer_;
  }

 private:
  void finish(Json answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
    // The count rises after the answer is stored, so a waiter that sees done() without the lock
    // finds the answer in place.
    ++answers_;
  }
  std::mutex mutex_;
  Json answer_;
  std::atomic<int> answers_{0};
};

// A command's answers: {"ok": value} and {"error": message}.
inline Json ok(const Json& value) { return {{"ok", value}}; }
inline Json error(const std::string& message) { return {{"error", message}}; }

// The refusal of a command this build does not have.
inline const std::string kNotYet = app::kNotAvailableYet;

inline const char* kMainPage = "tavrin://localhost/index.html";

// Members are destroyed in reverse order, so the shell goes before the context, builder and assets
// it was made from. Keep that order when adding a member.
class Host {
 public:
  Host() : assets_(TestAssets::pages()) {
    app::configure_app(builder_);
    context_ = config::build_context(assets_.table());
    shell_ = std::make_unique<shell::HeadlessShell>(builder_, context_);
  }

  // Sends a command and waits for its one answer.
  Json call(const std::string& name, Json args = Json::object(), const std::string& window = "main",
            const std::optional<std::string>& url = std::nullopt) {
    shell::CommandCall call;
    call.name = name;
    call.window_label = window;
    call.args = std::move(args);
    // The window gets its URL before the command is sent. Nothing here puts the old one back
    // afterwards.
    if (url) shell_->set_window_url(window, *url);
    return send(std::move(call));
  }

  Json call_raw(const std::string& name, shell::Bytes body, shell::Headers headers = {},
                const std::string& window = "main") {
    shell::CommandCall call;
    call.name = name;
    call.window_label = window;
    call.raw = true;
    call.body = std::move(body);
    call.headers = std::move(headers);
    return send(std::move(call));
  }

  Json send(shell::CommandCall call) {
    // The responder is shared, so it outlives this function if an answer comes late. Waiting ends
    // with the answer or after 20 seconds; without one the result is a null Json, in which a test
    // finds neither ok nor error.
    auto responder = std::make_shared<RecordingResponder>();
    shell_->call(std::move(call), responder);
    shell_->pump_until([&] { return responder->done(); }, std::chrono::seconds(20));
    return responder->answer();
  }

  shell::HeadlessShell& shell() { return *shell_; }
  shell::StateRegistry& states() { return *builder_.states(); }
  shell::AppBuilder& builder() { return builder_; }
  const config::AppContext& context() const { return context_; }

 private:
  TestAssets assets_;
  shell::AppBuilder builder_;
  config::AppContext context_;
  std::unique_ptr<shell::HeadlessShell> shell_;
};

}  // namespace tavrin::testing
