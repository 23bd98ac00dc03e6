// The process environment: reading a variable, and setting one before any
// thread or child process that reads it exists.
#pragma once

#include <optional>
#include <string>

namespace tavrin::platform {

std::optional<std::string> environment_value(const char* name);

// Replaces an existing value; call only while the process has one thread
// that touches the environment.
void set_environment_value(const char* name, const std::string& value);

// A write to a connection the other side closed fails with EPIPE instead of
// ending the process.
void ignore_broken_pipes();

}  // namespace tavrin::platform
