/*
 * Sends a page's command to the shell's built-ins or to the program's handler, by whether its name
 * starts with "plugin:". route_command checks a built-in against the permission table on the
 * calling thread, then runs it in a task that settles the responder; the program's handler is
 * called directly. check_caller takes the same fork without running anything, and throws where
 * route_command rejects, so the refusal texts of the two must stay alike.
 */
#include "shell/command_router.h"

namespace tavrin::shell {
namespace {

constexpr std::string_view kBuiltinPrefix = "plugin:";

std::uint64_t handler_id(const CommandCall& call, const char* key) {
  auto it = call.args.find(key);
  // A negative or fractional number is refused like a missing one.
  if (it == call.args.end() || !it->is_number_unsigned()) {
    throw CommandFailure("invalid args `" + std::string(key) + "` for command `" + call.name + "`: expected a number");
  }
  return it->get<std::uint64_t>();
}

std::string text_arg(const CommandCall& call, const char* key) {
  auto it = call.args.find(key);
  if (it == call.args.end() || !it->is_string()) {
    throw CommandFailure("invalid args `" + std::string(key) + "` for command `" + call.name + "`: expected a string");
  }
  return it->get<std::string>();
}

Json payload_arg(const CommandCall& call) {
  auto it = call.args.find("payload");
  // An event may come without a payload; its listeners then get null.
  return it == call.args.end() ? Json(nullptr) : *it;
}

Json run_builtin(Shell& shell, const config::AppContext& context, const CommandCall& call, std::string_view group,
                 std::string_view name) {
  const auto& label = call.window_label;
  if (group == "app") {
    if (name == "name") return context.identity.product_name;
    if (name == "version") return context.identity.version;
    if (name == "identifier") return context.identity.identifier;
    if (name == "shell_version") return "1.0.0";
    if (name == "supports_multiple_windows") return true;
  } else if (group == "event") {
    if (name == "listen") {
      auto id = handler_id(call, "handler");
      shell.on_main([&] { shell.listen(label, text_arg(call, "event"), id); });
      // The handler's id doubles as the listener's id: a page that listens with handler 7 gets 7
      // back and hands it to unlisten as eventId.
      return id;
    }
    if (name == "unlisten") {
      auto id = handler_id(call, "eventId");
      shell.on_main([&] { shell.unlisten(label, text_arg(call, "event"), id); });
      return nullptr;
    }
    if (name == "emit") {
      shell.on_main([&] { shell.emit_all(text_arg(call, "event"), payload_arg(call)); });
      return nullptr;
    }
    if (name == "emit_to") {
      shell.on_main([&] { shell.emit_to(text_arg(call, "target"), text_arg(call, "event"), payload_arg(call)); });
      return nullptr;
    }
  } else if (group == "window") {
    if (name == "close") {
      // Posted without waiting, so the page gets its null answer whatever becomes of the close.
      // The label is copied because the call may be gone when this runs, and a refusal is dropped
      // because no one is left to receive it.
      shell.post_to_main([&shell, label] {
        try {
          shell.request_close(label);
        } catch (const CommandFailure&) {
        }
      });
      return nullptr;
    }
    return shell.on_main([&] { return shell.window_builtin(label, std::string(name)); });
  } else if (group == "clipboard") {
    return shell.clipboard_builtin(std::string(name), call.args);
  } else if (group == "automation") {
    return shell.automation_builtin(label, std::string(name), call.args);
  }
  // Reached by an unknown group and by an unknown name in the app and event groups; the other
  // groups pass their names on to the shell.
  throw CommandFailure("Command " + call.name + " is not supported by this shell.");
}

}  // namespace

void check_caller(Shell& shell, const AppBuilder& builder, const config::AppContext& context, const CommandCall& call) {
  std::string_view name = call.name;
  if (name.substr(0, kBuiltinPrefix.size()) == kBuiltinPrefix) {
    if (!context.permissions.allows(call.name, call.window_label)) {
      throw CommandFailure(call.name + " not allowed on window \"" + call.window_label + "\"");
    }
    return;
  }
  // The program's check throws its own refusal. False means that the name is not one of its
  // commands, which gets the same answer as having no check at all.
  if (builder.caller_check() && builder.caller_check()(shell, *builder.states(), call)) return;
  throw CommandFailure("Command " + call.name + " not found");
}

void route_command(Shell& shell, const AppBuilder& builder, const config::AppContext& context, CommandCall call,
                   const std::shared_ptr<Responder>& responder) {
  std::string_view name = call.name;
  if (name.substr(0, kBuiltinPrefix.size()) == kBuiltinPrefix) {
    if (!context.permissions.allows(call.name, call.window_label)) {
      responder->reject(call.name + " not allowed on window \"" + call.window_label + "\"");
      return;
    }
    // The task outlives this function, so it shares ownership of the call and the responder. The
    // shell and the context are held by reference and must outlive the task.
    auto owned = std::make_shared<CommandCall>(std::move(call));
    // Built-ins may wait for the main thread, so they run off it.
    shell.spawn_task([&shell, &context, owned, responder] {
      // Cut from the owned call, since the earlier view referred to the name before the move.
      // "plugin:window|title" gives group "window" and command "title"; without a bar the command
      // is empty.
      std::string_view rest = std::string_view(owned->name).substr(kBuiltinPrefix.size());
      auto bar = rest.find('|');
      std::string_view group = rest.substr(0, bar);
      std::string_view command = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
      // Failures are turned into rejections here, inside the task, so that the page's call still
      // gets an answer.
      try {
        responder->resolve(run_builtin(shell, context, *owned, group, command));
      } catch (const CommandFailure& failure) {
        responder->reject(failure.what());
      } catch (const std::exception& error) {
        responder->reject(error.what());
      }
    });
    return;
  }
  // The handler receives the call by mutable reference and may move from it, so the name is copied
  // first for the message below.
  const std::string requested = call.name;
  // True means that the handler has taken over the responder, so nothing more may be answered
  // here.
  if (builder.command_handler() && builder.command_handler()(shell, *builder.states(), call, responder)) return;
  responder->reject("Command " + requested + " not found");
}

}  // namespace tavrin::shell
