// Environment variables set for as long as a guard lives: when it goes, each
// variable it touched is put back as it was before (set to its old value, or
// unset), so the next test in the same process starts from the same place.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() { restore(); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ScopedEnvironment(ScopedEnvironment&& other) noexcept : saved_(std::exchange(other.saved_, {})) {}
  ScopedEnvironment& operator=(ScopedEnvironment&& other) noexcept {
    if (this != &other) {
      restore();
      saved_ = std::exchange(other.saved_, {});
    }
    return *this;
  }

  void set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    unsetenv(name.c_str());
  }
  // Puts every variable back now (the latest first).
  void restore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
    saved_.clear();
  }

 private:
  // Only the value from before the first change counts.
  void remember(const std::string& name) {
    for (const auto& [n, old] : saved_)
      if (n == name) return;
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testsupport
