/*
 * Confines a target program's file access to one host folder. The folder is opened once as an
 * O_PATH descriptor, and every open goes through openat2 with RESOLVE_BENEATH relative to it, so
 * the kernel refuses any resolution that leaves the folder. Remove and Rename first open the
 * folder holding the last path part the same way, then act on that part by name. A text check
 * turns away empty, absolute and `..` paths before any system call. Each method keeps the failing
 * call's errno when it returns -1.
 */
#include "semihosting/confined_directory.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nvkit::host::semihosting {
namespace {

int OpenBeneath(int root, const std::string& path, uint64_t flags, uint64_t mode) {
  open_how how{};
  how.flags = flags | O_CLOEXEC;
  // openat2 rejects a nonzero mode unless O_CREAT is given, so the mode is passed only with it.
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  // RESOLVE_BENEATH refuses absolute paths, `..` escapes and symbolic links that lead out.
  // RESOLVE_NO_MAGICLINKS also refuses /proc-style links.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
  // Leaving the folder is a refused access to the program, whatever the kernel calls it.
  if (fd < 0 && errno == EXDEV) errno = EACCES;
  return static_cast<int>(fd);
}

}  // namespace

bool IsConfinablePath(std::string_view path) {
  // An embedded zero would cut the c_str() path short, so it is refused along with empty and
  // absolute paths.
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) {
    return false;
  }
  std::size_t start = 0;
  // `<=` lets the loop examine the part after the last slash. "a/../b" yields "a", "..", "b" and
  // is refused, and so is "a/..", but "..x" passes.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

ConfinedDirectory::ConfinedDirectory(const std::string& root, std::string& error) {
  // O_PATH opens the folder only as a reference for openat2. On failure root_ stays negative and
  // Valid() is false.
  root_ = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root_ < 0) error = "cannot open the folder " + root + ": " + std::strerror(errno);
}

ConfinedDirectory::~ConfinedDirectory() {
  if (root_ >= 0) close(root_);
}

int ConfinedDirectory::Open(std::string_view path, int flags) const {
  if (!IsConfinablePath(path)) {
    errno = EACCES;
    return -1;
  }
  return OpenBeneath(root_, std::string(path), static_cast<uint64_t>(flags), 0666);
}

int ConfinedDirectory::OpenParent(std::string_view path, std::string& name) const {
  if (!IsConfinablePath(path)) {
    errno = EACCES;
    return -1;
  }
  const std::size_t slash = path.rfind('/');
  // "logs/out.txt" gives parent "logs/" and name "out.txt". A bare "out.txt" gives parent ".".
  // "dir/" or "a/." leaves no usable name and fails with EINVAL.
  name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  const std::string parent =
      slash == std::string_view::npos ? "." : std::string(path.substr(0, slash + 1));
  if (name.empty() || name == ".") {
    errno = EINVAL;
    return -1;
  }
  // The parent itself is opened beneath the root, so a linked parent folder that leads out is
  // refused too.
  return OpenBeneath(root_, parent, O_PATH | O_DIRECTORY, 0);
}

int ConfinedDirectory::Remove(std::string_view path) const {
  std::string name;
  const int parent = OpenParent(path, name);
  if (parent < 0) return -1;
  // The last part itself is removed, never what a link there points to.
  const int result = unlinkat(parent, name.c_str(), 0);
  // close() may change errno, so the value from unlinkat is saved and restored.
  const int saved = errno;
  close(parent);
  errno = saved;
  return result;
}

int ConfinedDirectory::Rename(std::string_view from, std::string_view to) const {
  std::string fromName;
  std::string toName;
  const int fromParent = OpenParent(from, fromName);
  if (fromParent < 0) return -1;
  const int toParent = OpenParent(to, toName);
  if (toParent < 0) {
    const int saved = errno;
    close(fromParent);
    errno = saved;
    return -1;
  }
  // Both names can share one parent folder. Each parent descriptor is still closed on its own
  // after the call.
  const int result = renameat(fromParent, fromName.c_str(), toParent, toName.c_str());
  const int saved = errno;
  close(fromParent);
  close(toParent);
  errno = saved;
  return result;
}

}  // namespace nvkit::host::semihosting
