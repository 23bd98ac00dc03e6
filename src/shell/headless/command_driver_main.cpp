// Test driver: the real start-up state, dispatcher and command bodies on the
// headless shell, driven by JSON lines on standard input. One JSON line is
// written per input line, in order.
#include <openssl/evp.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>

#include "main/base64.h"
#include "main/startup.h"
#include "shell/asset_protocol.h"
#include "shell/headless/headless_shell.h"
#include "shell/json_depth.h"

namespace {

using tavrin::shell::Bytes;
using tavrin::shell::Json;

// EVP_EncodeBlock writes four characters for every started group of three bytes and then a
// terminating zero, which lands on the string's own terminator. Four bytes give 4 * ((4 + 2) / 3)
// = 8 characters.
std::string base64_encode(const Bytes& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// Each byte becomes two lowercase digits, high half first, so 0x0f gives "0f" and the 32-byte
// digest 64 characters.
std::string sha256_hex(const Bytes& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

// Holds the one answer of a command. The command may answer from another thread while the driver
// polls done() on its own, hence the mutex around the answer and the atomic flag that is read
// without it.
class DriverResponder : public tavrin::shell::Responder {
 public:
  void resolve(const Json& value) override { finish({{"ok", value}}); }
  void resolve_raw(Bytes bytes) override { finish({{"ok", {{"base64", base64_encode(bytes)}}}}); }
  void reject(const std::string& message) override { finish({{"error", message}}); }
  bool done() const { return done_.load(); }
  Json answer() {
    std::lock_guard lock(mutex_);
    return answer_;
  }

 private:
  void finish(Json answer) {
    std::lock_guard lock(mutex_);
    // The first answer wins; later ones are dropped.
    if (done_) return;
    answer_ = std::move(answer);
    // Set once the answer is stored, so a caller that sees done() finds the answer in place.
    done_ = true;
  }
  std::mutex mutex_;
  Json answer_;
  std::atomic<bool> done_{false};
};

// Turns channel messages into recorded window events: id 7 sends as "channel:7", and a later
// "events" line returns them. It refers to the shell, which must outlive it, and send throws when
// the window is gone.
class DriverChannel : public tavrin::shell::Channel {
 public:
  DriverChannel(tavrin::shell::HeadlessShell& shell, std::string label, std::uint64_t id)
      : shell_(shell), label_(std::move(label)), id_(id) {}
  void send(const Json& message) override {
    shell_.emit_to(label_, "channel:" + std::to_string(id_), message);
  }

 private:
  tavrin::shell::HeadlessShell& shell_;
  std::string label_;
  std::uint64_t id_;
};

// Builds a call from one input line, hands it to the shell and pumps main-thread work until the
// responder has an answer.
Json run_command(tavrin::shell::HeadlessShell& shell, const Json& line) {
  tavrin::shell::CommandCall call;
  call.name = line.value("command", "");
  call.window_label = line.value("window", "main");
  if (line.contains("url")) {
    if (line["url"].is_null()) {
      call.page_url_error = "The calling page's address cannot be read.";
    } else {
      // Creates the window if the label is unknown, and the address stays in force for later
      // lines.
      shell.set_window_url(call.window_label, line["url"].get<std::string>());
    }
  }
  if (!line.contains("url") || !line["url"].is_null()) {
    // window_url throws for an unknown label; the check lets such a call go on without an address.
    if (shell.has_window(call.window_label)) call.page_url = shell.window_url(call.window_label);
  }
  // A body makes the call raw: "headers" is read only here, and "args" only without a body. A
  // header value that is not a string throws, which becomes the line's error in main.
  if (line.contains("body")) {
    std::string bytes;
    try {
      bytes = tavrin::app::decode_base64(line["body"].get<std::string>());
    } catch (const tavrin::app::Base64Error&) {
      return {{"error", "driver: body is not base64"}};
    }
    call.raw = true;
    call.body.assign(bytes.begin(), bytes.end());
    const Json headers = line.value("headers", Json::object());
    for (const auto& [name, value] : headers.items()) {
      call.headers.emplace_back(name, value.get<std::string>());
    }
  } else {
    call.args = line.value("args", Json::object());
  }
  // Copied because the call is moved away below, while the channel factory still needs the label.
  std::string label = call.window_label;
  call.channel = [&shell, label](std::uint64_t id) { return std::make_shared<DriverChannel>(shell, label, id); };
  auto responder = std::make_shared<DriverResponder>();
  shell.call(std::move(call), responder);
  // Work the command posts to the main thread runs inside this wait. If an hour passes without an
  // answer, the result is a JSON null.
  shell.pump_until([&] { return responder->done(); }, std::chrono::hours(1));
  return responder->answer();
}

// Reports the body as length and hash, which keeps the output line short. If a header name
// repeats, the last value stays.
Json run_asset(tavrin::shell::HeadlessShell& shell, const std::string& path) {
  const auto& context = shell.context();
  auto response = tavrin::shell::serve_asset(*context.assets, context.security_policy, path);
  Json headers = Json::object();
  for (const auto& [name, value] : response.headers) headers[name] = value;
  return {{"status", response.status},
          {"contentType", response.content_type},
          {"headers", headers},
          {"length", response.body.size()},
          {"sha256", sha256_hex(response.body)}};
}

// The keys are tried in this order and the first one present decides, so a line with both
// "command" and "asset" runs the command.
Json run_line(tavrin::shell::HeadlessShell& shell, const Json& line) {
  if (line.contains("command")) return run_command(shell, line);
  if (line.contains("dialog")) {
    // A null queues a dismissed dialog, a string the chosen path.
    shell.queue_dialog_answer(line["dialog"].is_null() ? std::nullopt
                                                       : std::optional<std::string>(line["dialog"].get<std::string>()));
    return {{"ok", nullptr}};
  }
  if (line.contains("asset")) return run_asset(shell, line["asset"].get<std::string>());
  if (line.contains("events")) {
    Json events = Json::array();
    for (const auto& event : shell.take_events()) {
      events.push_back({{"name", event.name}, {"to", event.to}, {"payload", event.payload}});
    }
    return {{"ok", events}};
  }
  if (line.contains("windows")) {
    // A zero wait still runs the work queued so far, so windows opened by posted work are in the
    // list.
    shell.pump_for(std::chrono::milliseconds(0));
    return {{"ok", shell.window_labels()}};
  }
  if (line.contains("wait")) {
    shell.pump_for(std::chrono::milliseconds(line["wait"].get<long>()));
    return {{"ok", nullptr}};
  }
  return {{"error", "driver: unknown line"}};
}

}  // namespace

int main() {
  return tavrin::app::run_program(
      tavrin::shell::embedded_assets(), [](tavrin::shell::AppBuilder& builder, tavrin::config::AppContext& context) {
        // One shell serves all lines, so windows, events and clipboard carry over from line to
        // line.
        tavrin::shell::HeadlessShell shell(builder, context);
        std::string text;
        while (std::getline(std::cin, text)) {
          // Blank lines get no answer.
          if (text.empty()) continue;
          Json answer;
          try {
            // Depth is checked on the raw text, before parsing builds a nested value. An exception
            // here becomes this line's answer and the loop goes on.
            if (tavrin::shell::json_nesting_exceeds(text)) throw std::runtime_error(tavrin::shell::kJsonTooDeep);
            answer = run_line(shell, Json::parse(text));
          } catch (const std::exception& error) {
            answer = {{"error", std::string("driver: ") + error.what()}};
          }
          // Text the driver echoes may hold bytes that are not UTF-8: they are replaced, never fatal.
          std::cout << answer.dump(-1, ' ', false, Json::error_handler_t::replace) << std::endl;
        }
        return 0;
      });
}
