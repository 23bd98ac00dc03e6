// Reading a command's arguments from its JSON payload. A missing key, a
// value of the wrong type or an unreadable record refuses the call with one
// message naming the key, the command and the reason; the body never runs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/shell.h"

namespace tavrin::app {

class CommandArgs {
 public:
  explicit CommandArgs(shell::CommandCall& call) : call_(call) {}

  std::string required_string(const std::string& key) const;
  std::optional<std::string> optional_string(const std::string& key) const;
  bool required_bool(const std::string& key) const;
  const shell::Json& required_value(const std::string& key) const;
  // The value, or null when the key is absent.
  const shell::Json* optional_value(const std::string& key) const { return find(key); }
  // Runs a reader of the key's value; its failure becomes the argument
  // message naming the key.
  template <typename R>
  auto read(const std::string& key, R reader) const -> decltype(reader()) {
    try {
      return reader();
    } catch (const shell::CommandFailure&) {
      throw;
    } catch (const std::exception& error) {
      fail(key, error.what());
    }
  }
  // Moves a required value out of the arguments (large texts are not copied).
  shell::Json take_value(const std::string& key);
  std::shared_ptr<shell::Channel> required_channel(const std::string& key) const;

  [[noreturn]] void fail(const std::string& key, const std::string& reason) const;

 private:
  const shell::Json* find(const std::string& key) const;
  shell::CommandCall& call_;
};

// The raw body of a command that takes bytes; refuses a JSON payload with the sentence.
const shell::Bytes& require_raw_body(const shell::CommandCall& call, const std::string& refusal);

}  // namespace tavrin::app
