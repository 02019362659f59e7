#include "usbwriter/archive/settings_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/paths.h"
#include "usbwriter/archive/unzipper.h"

namespace nvkit::usbwriter::archive {

namespace {

// Creates or truncates the file; a symbolic link planted at the name is not followed.
bool WriteArchiveFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return (::close(fd) == 0) && done == bytes.size();
}

}  // namespace

bool UnpackSettings(const std::vector<uint8_t>& archive, const std::string& tempFolder,
                    std::string& error) {
  if (archive.empty()) return true;
  const std::string archivePath = platform::JoinPath(tempFolder, kArchiveFileName);
  if (!WriteArchiveFile(archivePath, archive)) {
    error = archivePath + ": cannot be written";
    return false;
  }
  CUnzipper unzipper(archivePath);
  const bool unpacked = unzipper.UnzipTo(platform::JoinPath(tempFolder, kTargetFolderName), false);
  if (!unpacked) error = "Settings archive: " + unzipper.Error();
  unzipper.Close();
  return unpacked;
}

}  // namespace nvkit::usbwriter::archive
