// Test helpers for programs started with a changed environment.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace nvkit::e2e {

// Clears an environment variable for the helper's lifetime.
class WithoutVariable {
 public:
  explicit WithoutVariable(const char* name) : name_(name) {
    if (const char* value = getenv(name)) old_ = value;
    unsetenv(name);
  }
  ~WithoutVariable() {
    if (old_) setenv(name_, old_->c_str(), 1);
  }
  WithoutVariable(const WithoutVariable&) = delete;
  WithoutVariable& operator=(const WithoutVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Sets an environment variable for the helper's lifetime, then restores what was there.
class WithVariable {
 public:
  WithVariable(const char* name, const std::string& value) : cleared_(name), name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~WithVariable() { unsetenv(name_); }
  WithVariable(const WithVariable&) = delete;
  WithVariable& operator=(const WithVariable&) = delete;

 private:
  WithoutVariable cleared_;  // restores the old value after the destructor's unsetenv
  const char* name_;
};

// Qt draws off screen for the helper's lifetime: windows open with no display.
class OffScreen {
 private:
  WithVariable platform_{"QT_QPA_PLATFORM", "offscreen"};
};

// No display of any kind for the helper's lifetime: Qt finds no platform to show windows on.
class WithoutDisplay {
 private:
  WithoutVariable platform_{"QT_QPA_PLATFORM"};
  WithoutVariable display_{"DISPLAY"};
  WithoutVariable wayland_{"WAYLAND_DISPLAY"};
};

}  // namespace nvkit::e2e
