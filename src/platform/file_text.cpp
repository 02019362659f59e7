#include "platform/file_text.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace nvkit::platform {

namespace {

bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A symbolic link is followed so the link itself stays in place.
std::string ResolvedTarget(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

// A new file: nothing to lose, so it is written in place with the usual permissions.
bool CreateWithContents(const std::string& path, std::string_view bytes) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) return false;
  bool ok = WriteAll(descriptor, bytes);
  ok = (close(descriptor) == 0) && ok;
  if (!ok) unlink(path.c_str());
  return ok;
}

FileRead Refused(FileReadStatus status, std::string error, uint64_t size = 0) {
  return {status, {}, std::move(error), size};
}

FileRead SystemFailure(int error) {
  const bool missing = error == ENOENT || error == ENOTDIR;
  return Refused(missing ? FileReadStatus::Missing : FileReadStatus::Failed, std::strerror(error));
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of an unknown kind";
}

FileRead NotRegular(mode_t mode) {
  return Refused(FileReadStatus::NotRegular, fmt::format("not a regular file ({})", KindOf(mode)));
}

FileRead TooLarge(uint64_t size, uint64_t maxBytes) {
  return Refused(
      FileReadStatus::TooLarge,
      fmt::format("the file is {} bytes, more than the {} bytes allowed", size, maxBytes), size);
}

// Checks the opened file again (it may have been replaced since it was looked at) and reads it,
// never past the limit even if it grows meanwhile.
FileRead ReadOpened(int descriptor, uint64_t maxBytes) {
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return SystemFailure(errno);
  if (!S_ISREG(info.st_mode)) return NotRegular(info.st_mode);
  const auto size = static_cast<uint64_t>(info.st_size);
  if (size > maxBytes) return TooLarge(size, maxBytes);
  FileRead read{FileReadStatus::Ok, {}, {}, size};
  read.bytes.reserve(size);
  char chunk[8192];
  for (;;) {
    const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SystemFailure(errno);
    if (got == 0) return read;
    read.bytes.append(chunk, static_cast<std::size_t>(got));
    if (read.bytes.size() > maxBytes) return TooLarge(read.bytes.size(), maxBytes);
  }
}

}  // namespace

FileRead ReadFileLimited(const std::string& path, uint64_t maxBytes) {
  // Looked at before it is opened: opening a FIFO or a device can block or act on it.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return SystemFailure(errno);
  if (!S_ISREG(info.st_mode)) return NotRegular(info.st_mode);
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return SystemFailure(errno);
  FileRead read = ReadOpened(descriptor, maxBytes);
  close(descriptor);
  return read;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  FileRead read = ReadFileLimited(path);
  if (!read) return std::nullopt;
  return std::move(read.bytes);
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes) {
  const std::string target = ResolvedTarget(path);
  struct stat existing {};
  if (stat(target.c_str(), &existing) != 0) return CreateWithContents(target, bytes);
  // The rename below would get round a write-protected file; honour the protection instead.
  if (access(target.c_str(), W_OK) != 0) return false;

  std::vector<char> temporary(target.begin(), target.end());
  const std::string_view suffix = ".XXXXXX";
  temporary.insert(temporary.end(), suffix.begin(), suffix.end());
  temporary.push_back('\0');
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return false;

  bool ok = WriteAll(descriptor, bytes) && fchmod(descriptor, existing.st_mode & 07777) == 0;
  ok = (fsync(descriptor) == 0) && ok;
  ok = (close(descriptor) == 0) && ok;
  if (ok) ok = rename(temporary.data(), target.c_str()) == 0;
  if (!ok) unlink(temporary.data());
  return ok;
}

}  // namespace nvkit::platform
