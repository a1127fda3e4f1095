// The bound functions of a client library, loaded once per library name
// and never unloaded: the clients keep threads, exit handlers and
// process-wide state (TLS libraries, character-set tables) that must not
// outlive their code. Each API lives as long as the process and stays
// reachable, so leak checkers do not count it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace kovo {

template <typename Api>
class KeptLibrary {
 public:
  explicit KeptLibrary(std::string default_name) : name_(std::move(default_name)) {}

  std::string name() const {
    std::lock_guard lock(mutex_);
    return name_;
  }
  // The library that the next load() loads.
  void set_name(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
  }
  // Loads the library on first use. Throws what Api's constructor throws
  // (DatabaseError for a missing library or function).
  std::shared_ptr<const Api> load() {
    std::lock_guard lock(mutex_);
    auto found = loaded_.find(name_);
    if (found != loaded_.end()) return found->second;
    auto api = std::make_shared<const Api>(name_);
    loaded_.emplace(name_, api);
    return api;
  }

 private:
  mutable std::mutex mutex_;
  std::string name_;
  std::map<std::string, std::shared_ptr<const Api>> loaded_;
};

}  // namespace kovo
