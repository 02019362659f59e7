// What a semihosting call reaches on the host: the console. Called on the thread that runs the
// call, while the core is halted.
#pragma once

#include <string>
#include <string_view>

namespace nvkit::host::semihosting {

enum class ConsoleStream { kOut, kErr };

class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(ConsoleStream stream, std::string_view bytes) = 0;
  // Up to `max` bytes of input (blocking until some arrive); empty at the end of the input.
  virtual std::string Read(std::size_t max) = 0;
  // A line for the user about the call itself (a refused file access), not program output.
  virtual void Notice(std::string_view text) = 0;
};

}  // namespace nvkit::host::semihosting
