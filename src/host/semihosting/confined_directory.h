// Host files a target program may reach: only below one folder. Paths are relative to it;
// an absolute path, a `..` part or a symbolic link that leads outside is refused (the kernel
// resolves each path beneath the folder's descriptor, so a link swapped in later cannot escape).
#pragma once

#include <string>
#include <string_view>

namespace nvkit::host::semihosting {

class ConfinedDirectory {
 public:
  // An invalid directory (Valid() false, `error` set) when `root` cannot be opened as a folder.
  ConfinedDirectory(const std::string& root, std::string& error);
  ~ConfinedDirectory();
  ConfinedDirectory(const ConfinedDirectory&) = delete;
  ConfinedDirectory& operator=(const ConfinedDirectory&) = delete;

  bool Valid() const { return root_ >= 0; }
  // A descriptor for `path` opened with open(2) `flags` (created 0666 less the umask), or -1
  // with errno set (EACCES for a path that would leave the folder).
  int Open(std::string_view path, int flags) const;
  // 0, or -1 with errno set.
  int Remove(std::string_view path) const;
  int Rename(std::string_view from, std::string_view to) const;

 private:
  // The folder holding `path`'s last part, opened beneath the root, and that part; -1 with errno
  // set when the path is refused.
  int OpenParent(std::string_view path, std::string& name) const;

  int root_ = -1;
};

// False for a path that cannot stay in the folder whatever the links: empty, absolute, or with a
// `..` part.
bool IsConfinablePath(std::string_view path);

}  // namespace nvkit::host::semihosting
