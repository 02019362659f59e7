// One line per adapter command, to a file or stderr, with the time since the probe started.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace nvkit::sim::probe {

class CommandLog {
 public:
  // Writes to stderr.
  CommandLog();
  // Appends to `path`; Ok() is false when it cannot be opened.
  explicit CommandLog(const std::filesystem::path& path);
  ~CommandLog();
  CommandLog(const CommandLog&) = delete;
  CommandLog& operator=(const CommandLog&) = delete;

  bool Ok() const { return out_ != nullptr; }
  void Write(std::string_view line);

 private:
  std::mutex mutex_;
  std::FILE* out_ = nullptr;
  bool ownsFile_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace nvkit::sim::probe
