// Which of the shell's own built-in commands ("plugin:window|minimize") each
// window may call. Resolved at build time; a window not listed is refused.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tavrin::shell {

class PermissionTable {
 public:
  explicit PermissionTable(std::map<std::string, std::vector<std::string>> grants = {}) : grants_(std::move(grants)) {}
  bool allows(const std::string& command, const std::string& label) const {
    auto it = grants_.find(command);
    if (it == grants_.end()) return false;
    return std::find(it->second.begin(), it->second.end(), label) != it->second.end();
  }
  bool knows(const std::string& command) const { return grants_.count(command) != 0; }
  const std::map<std::string, std::vector<std::string>>& grants() const { return grants_; }

 private:
  std::map<std::string, std::vector<std::string>> grants_;  // sorted by key
};

}  // namespace tavrin::shell
