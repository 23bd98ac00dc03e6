/*
 * Reads typed values out of a call's JSON arguments, with each fault thrown through `fail`. The
 * readers rest on `find`, which refuses a raw body or a payload that is not an object, so a null
 * from it means only that the key is absent. References and pointers handed out lead into the
 * call's own arguments.
 */
#include "main/command_args.h"

namespace tavrin::app {

void CommandArgs::fail(const std::string& key, const std::string& reason) const {
  throw shell::CommandFailure("invalid args `" + key + "` for command `" + call_.name + "`: " + reason);
}

const shell::Json* CommandArgs::find(const std::string& key) const {
  if (call_.raw) fail(key, "expected a JSON object of arguments, found a raw body");
  if (!call_.args.is_object()) fail(key, "expected a JSON object of arguments");
  auto it = call_.args.find(key);
  if (it == call_.args.end()) return nullptr;
  return &*it;
}

const shell::Json& CommandArgs::required_value(const std::string& key) const {
  const shell::Json* value = find(key);
  if (!value) fail(key, "command " + call_.name + " missing required key " + key);
  return *value;
}

// The check has to come first, because operator[] would insert a missing key. Afterwards the key
// is still there but its content is gone, so read it before taking it.
shell::Json CommandArgs::take_value(const std::string& key) {
  required_value(key);
  return std::move(call_.args[key]);
}

std::string CommandArgs::required_string(const std::string& key) const {
  const shell::Json& value = required_value(key);
  if (!value.is_string()) fail(key, "invalid type: " + std::string(value.type_name()) + ", expected a string");
  return value.get<std::string>();
}

// An explicit null counts as absent; any other value that is not a string is refused.
std::optional<std::string> CommandArgs::optional_string(const std::string& key) const {
  const shell::Json* value = find(key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) fail(key, "invalid type: " + std::string(value->type_name()) + ", expected a string");
  return value->get<std::string>();
}

bool CommandArgs::required_bool(const std::string& key) const {
  const shell::Json& value = required_value(key);
  if (!value.is_boolean()) fail(key, "invalid type: " + std::string(value.type_name()) + ", expected a boolean");
  return value.get<bool>();
}

std::shared_ptr<shell::Channel> CommandArgs::required_channel(const std::string& key) const {
  const shell::Json& value = required_value(key);
  // A channel arrives as an object such as {"__tavrinChannel": 7}. `find` is called only on an
  // object, and the next test checks the type again before `id` is used.
  auto id = value.is_object() ? value.find("__tavrinChannel") : value.end();
  if (!value.is_object() || id == value.end() || !id->is_number_unsigned() || !call_.channel) {
    fail(key, "expected a channel");
  }
  auto channel = call_.channel(id->get<std::uint64_t>());
  if (!channel) fail(key, "expected a channel");
  return channel;
}

const shell::Bytes& require_raw_body(const shell::CommandCall& call, const std::string& refusal) {
  if (!call.raw) throw shell::CommandFailure(refusal);
  return call.body;
}

}  // namespace tavrin::app
