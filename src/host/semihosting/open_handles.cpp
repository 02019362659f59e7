/*
 * Keeps a target program's semihosting handles in a map keyed by a counter that starts at 1 and
 * only grows, so Close never lets a number come back. A file handle owns its host descriptor,
 * which Close or the destructor closes. ConsoleKind and OpenFlags turn a SYS_OPEN mode number into
 * a console stream or open(2) flags.
 */
#include "semihosting/open_handles.h"

#include <fcntl.h>
#include <unistd.h>

namespace nvkit::host::semihosting {

OpenHandles::~OpenHandles() {
  for (auto& [number, handle] : handles_) {
    if (handle.fd >= 0) close(handle.fd);
  }
}

uint32_t OpenHandles::Add(OpenHandle handle) {
  const uint32_t number = next_++;
  handles_.emplace(number, handle);
  return number;
}

OpenHandle* OpenHandles::Find(uint32_t number) {
  const auto it = handles_.find(number);
  return it == handles_.end() ? nullptr : &it->second;
}

bool OpenHandles::Close(uint32_t number) {
  const auto it = handles_.find(number);
  if (it == handles_.end()) return false;
  if (it->second.fd >= 0) close(it->second.fd);
  handles_.erase(it);
  return true;
}

OpenHandle::Kind ConsoleKind(uint32_t mode) {
  // Mode 2 (r+) is console input, mode 5 (wb) is output, and modes 8 to 11 are the error stream.
  if (mode < 4) return OpenHandle::Kind::kConsoleIn;
  if (mode < 8) return OpenHandle::Kind::kConsoleOut;
  return OpenHandle::Kind::kConsoleErr;
}

std::optional<int> OpenFlags(uint32_t mode) {
  if (mode > 11) return std::nullopt;
  // Bit 1 marks the "+" forms and mode / 4 picks r, w or a. The binary forms (bit 0) get the same
  // flags. For example, mode 6 (w+) gives O_RDWR | O_CREAT | O_TRUNC.
  const bool update = (mode & 2) != 0;
  switch (mode / 4) {
    case 0:
      return update ? O_RDWR : O_RDONLY;
    case 1:
      return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    default:
      return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
  }
}

}  // namespace nvkit::host::semihosting
