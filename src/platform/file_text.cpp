#include "platform/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"),
                                                          &std::fclose);
  if (!file) return std::nullopt;
  std::string bytes;
  char chunk[8192];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, got);
  if (std::ferror(file.get()) != 0) return std::nullopt;
  return bytes;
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
