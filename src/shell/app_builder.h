// What the program gives the shell before the application is built:
// plug-ins, shared state, URI schemes, the window-event handler and the
// command handler. The order of registration is kept for inspection.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell.h"
#include "shell/state_registry.h"

namespace tavrin::shell {

using AppWindowEventHandler = std::function<void(Shell&, StateRegistry&, WindowEvent&)>;
// Answers whether the name is one of the program's own commands; an
// unhandled call is rejected by the shell as not found.
using CommandHandler = std::function<bool(Shell&, StateRegistry&, CommandCall&, const std::shared_ptr<Responder>&)>;
// Runs only the caller check of one of the program's own commands (throws
// CommandFailure with the refusal); answers whether the name is one of them.
using CallerCheck = std::function<bool(Shell&, StateRegistry&, const CommandCall&)>;
using AppSchemeHandler = std::function<SchemeResponse(Shell&, StateRegistry&, const SchemeRequest&)>;

struct PluginRegistration {
  std::string name;
  Json options;
};

class AppBuilder {
 public:
  AppBuilder& plugin(std::string name, Json options = Json::object()) {
    plugins_.push_back({name, std::move(options)});
    log_.push_back("plugin:" + name);
    return *this;
  }
  template <typename T>
  AppBuilder& manage(std::shared_ptr<T> value, const std::string& name) {
    states_->manage<T>(std::move(value));
    log_.push_back("state:" + name);
    return *this;
  }
  AppBuilder& register_uri_scheme(std::string scheme, AppSchemeHandler handler) {
    log_.push_back("scheme:" + scheme);
    schemes_.emplace_back(std::move(scheme), std::move(handler));
    return *this;
  }
  AppBuilder& on_window_event(AppWindowEventHandler handler) {
    window_event_handler_ = std::move(handler);
    log_.push_back("window-event-handler");
    return *this;
  }
  AppBuilder& invoke_handler(CommandHandler handler) {
    command_handler_ = std::move(handler);
    log_.push_back("command-handler");
    return *this;
  }

  // Part of the command handler, so not logged on its own.
  AppBuilder& caller_check(CallerCheck check) {
    caller_check_ = std::move(check);
    return *this;
  }

  const std::vector<std::string>& registration_log() const { return log_; }
  const std::vector<PluginRegistration>& plugins() const { return plugins_; }
  const std::vector<std::pair<std::string, AppSchemeHandler>>& schemes() const { return schemes_; }
  const AppWindowEventHandler& window_event_handler() const { return window_event_handler_; }
  const CommandHandler& command_handler() const { return command_handler_; }
  const CallerCheck& caller_check() const { return caller_check_; }
  const std::shared_ptr<StateRegistry>& states() const { return states_; }

 private:
  std::vector<std::string> log_;
  std::vector<PluginRegistration> plugins_;
  std::shared_ptr<StateRegistry> states_ = std::make_shared<StateRegistry>();
  std::vector<std::pair<std::string, AppSchemeHandler>> schemes_;
  AppWindowEventHandler window_event_handler_;
  CommandHandler command_handler_;
  CallerCheck caller_check_;
};

}  // namespace tavrin::shell
