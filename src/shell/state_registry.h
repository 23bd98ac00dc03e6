// Shared host state, registered once per type and looked up by type.
#pragma once

#include <cassert>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace tavrin::shell {

class StateRegistry {
 public:
  // Registering a second value of one type is a programming error.
  template <typename T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = states_.emplace(std::type_index(typeid(T)), std::move(value));
    if (!inserted) throw std::logic_error(std::string("state registered twice: ") + typeid(T).name());
  }

  template <typename T>
  T& get() const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) throw std::logic_error(std::string("state not registered: ") + typeid(T).name());
    return *static_cast<T*>(it->second.get());
  }

  template <typename T>
  bool has() const {
    std::lock_guard lock(mutex_);
    return states_.count(std::type_index(typeid(T))) != 0;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace tavrin::shell
