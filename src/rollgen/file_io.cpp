/*
 * Reads, replaces and appends whole files, returning an error text instead of throwing; empty text
 * means success. Reads and replacements go through the platform file helpers, while appends use a
 * POSIX descriptor owned by Descriptor.
 */
#include "rollgen/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_text.h"

namespace nvkit::rollgen {

namespace {

std::string SystemReason(int error) {
  return std::strerror(error);
}

// Closes the descriptor when leaving the scope.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }
  // Closes now and reports whether the close (and so the last write) succeeded.
  bool Close() {
    const int descriptor = descriptor_;
    // The field is cleared before closing so the destructor never closes the descriptor a second
    // time.
    descriptor_ = -1;
    return close(descriptor) == 0;
  }

 private:
  int descriptor_;
};

}  // namespace

FileBytes ReadFileBytes(const std::string& path) {
  platform::FileRead read = platform::ReadFileLimited(path);
  if (read) return {std::move(read.bytes), {}};
  return {std::nullopt, std::move(read.error)};
}

std::string WriteFileBytes(const std::string& path, std::string_view bytes) {
  // errno is cleared first so that a value left by an earlier call is not reported; when no value
  // is set, the generic text is used.
  errno = 0;
  if (platform::ReplaceFileContents(path, bytes)) return {};
  return errno != 0 ? SystemReason(errno) : std::string("write failed");
}

std::string AppendFileBytes(const std::string& path, std::string_view bytes) {
  // Without O_CREAT, a missing file fails here with the open error.
  Descriptor file(open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (file.get() < 0) return SystemReason(errno);
  while (!bytes.empty()) {
    const ssize_t written = write(file.get(), bytes.data(), bytes.size());
    // Interrupted writes are retried, and short writes loop on the remaining bytes.
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return SystemReason(errno);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (!file.Close()) return SystemReason(errno);
  return {};
}

}  // namespace nvkit::rollgen
