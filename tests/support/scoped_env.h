// An environment variable set, or unset, for one scope.
//
//   const ScopedEnv display("DISPLAY", nullptr);  // unset until the scope ends
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tesmira::testing {

class ScopedEnv {
 public:
  // `value` nullptr: unsets it.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace tesmira::testing
