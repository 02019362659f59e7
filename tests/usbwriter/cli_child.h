// usbwriter-cli as a child process on a virtual bus, its output read as it comes. Every wait is
// bounded: a child that does not end in time is killed and reported as such, so a hang fails
// the test instead of blocking it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace nvkit::test {

class CliChild {
 public:
  static constexpr std::chrono::seconds kLimit{60};

  // `environment`: further NAME=value settings of the child.
  CliChild(const std::string& socket, const std::vector<std::string>& arguments,
           const std::vector<std::string>& environment = {});
  ~CliChild();  // kills the child if it still runs
  CliChild(const CliChild&) = delete;
  CliChild& operator=(const CliChild&) = delete;

  // Reads until a line starts with `prefix` (true), or the output ends or `limit` passes (false).
  bool ReadUntil(const std::string& prefix, std::chrono::milliseconds limit = kLimit);
  void Kill();
  // Reads the rest and waits for the end, killing the child once `limit` has passed; the exit
  // code, -1 when it ended by a signal (TimedOut tells whether that was ours).
  int Finish(std::chrono::milliseconds limit = kLimit);
  bool TimedOut() const { return timedOut_; }
  pid_t Pid() const { return pid_; }
  const std::string& Output() const { return output_; }

 private:
  // Appends what arrives before `deadline`; false at the end of the output or the deadline.
  bool ReadSome(std::chrono::steady_clock::time_point deadline);
  bool HasLineStarting(const std::string& prefix, std::size_t& from) const;

  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
  bool reaped_ = false;
  bool timedOut_ = false;
};

// The words of `text` split at blanks.
std::vector<std::string> SplitWords(const std::string& text);

}  // namespace nvkit::test
