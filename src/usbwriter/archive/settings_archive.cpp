#include "usbwriter/archive/settings_archive.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/paths.h"
#include "usbwriter/archive/unzipper.h"

namespace nvkit::usbwriter::archive {

namespace {

namespace fs = std::filesystem;

// A private folder of this process (mode 0700, made by mkdtemp) removed with all it holds when
// the work is done; the archive is written and unpacked there, never in a folder others can
// plant files or links in.
class WorkFolder {
 public:
  explicit WorkFolder(const std::string& tempFolder) {
    std::string pattern =
        platform::JoinPath(tempFolder, std::string(kTargetFolderName) + ".XXXXXX");
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  bool Made() const { return !path_.empty(); }
  std::string Join(const std::string& name) const { return platform::JoinPath(path_, name); }

 private:
  std::string path_;
};

// Creates the file, which must not exist yet.
bool WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return (::close(fd) == 0) && done == bytes.size();
}

// Why the folder at `place` may not be replaced: it must be a folder (not a link) of this user
// that no one else can write to, as the tool makes it. Empty when it may.
std::string ForeignFolderProblem(const std::string& place) {
  struct stat found {};
  if (::lstat(place.c_str(), &found) != 0) return {};
  if (!S_ISDIR(found.st_mode)) return place + ": not a folder; remove it";
  if (found.st_uid != ::geteuid())
    return fmt::format("{}: a folder of another user (uid {}); remove it", place, found.st_uid);
  if ((found.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return fmt::format("{}: others may write in it (mode {:04o}); remove it", place,
                       found.st_mode & 07777);
  return {};
}

// Puts the unpacked folder at `place`; a folder of an earlier run there moves into the work
// folder and goes with it.
std::string MoveIntoPlace(const std::string& unpacked, const std::string& place,
                          const WorkFolder& work) {
  if (std::string problem = ForeignFolderProblem(place); !problem.empty()) return problem;
  if (::rename(place.c_str(), work.Join("previous").c_str()) != 0 && errno != ENOENT)
    return place + ": cannot be replaced: " + std::strerror(errno);
  if (::rename(unpacked.c_str(), place.c_str()) != 0)
    return place + ": cannot be put in place: " + std::strerror(errno);
  return {};
}

}  // namespace

bool UnpackSettings(const std::vector<uint8_t>& archive, const std::string& tempFolder,
                    std::string& error) {
  if (archive.empty()) return true;
  const WorkFolder work(tempFolder);
  if (!work.Made()) {
    error = tempFolder + ": no private folder can be made there: " + std::strerror(errno);
    return false;
  }
  const std::string archivePath = work.Join(kArchiveFileName);
  if (!WriteNewFile(archivePath, archive)) {
    error = archivePath + ": cannot be written";
    return false;
  }
  const std::string unpacked = work.Join(kTargetFolderName);
  if (::mkdir(unpacked.c_str(), 0700) != 0) {
    error = unpacked + ": cannot be made";
    return false;
  }
  CUnzipper unzipper(archivePath);
  const bool whole = unzipper.UnzipTo(unpacked, false);
  if (!whole) error = "Settings archive: " + unzipper.Error();
  unzipper.Close();
  if (!whole) return false;
  error = MoveIntoPlace(unpacked, platform::JoinPath(tempFolder, kTargetFolderName), work);
  return error.empty();
}

}  // namespace nvkit::usbwriter::archive
