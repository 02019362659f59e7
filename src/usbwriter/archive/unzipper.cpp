/*
 * Performs CUnzipper's extraction with minizip and POSIX descriptor calls. UnzipTo checks the
 * entry count, opens the target folder once and walks the entries in order. ExtractCurrent checks
 * each name through EntryComponents, opens or creates each folder relative to its parent's
 * descriptor, and creates the file. CopyCurrentTo streams the entry's data into that file. A byte
 * total shared by all entries enforces maxTotalBytes, and the first failure records its reason
 * through Fail and ends the walk.
 */
#include "usbwriter/archive/unzipper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <vector>

#include "usbwriter/archive/entry_path.h"

namespace nvkit::usbwriter::archive {

namespace {

// The size of each read from the current entry; the byte limit is checked once per piece.
constexpr std::size_t kPieceBytes = 2048;

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  // Fd is neither copyable nor movable, so callers that need several of them keep them behind
  // unique_ptr.
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    // A failed open stores -1, which is skipped here.
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

unzFile Handle(void* archive) {
  return static_cast<unzFile>(archive);
}

// For example, /tmp/w/SettingFiles.zip gives /tmp/w/SettingFiles.
std::string WithoutExtension(const std::string& path) {
  const std::filesystem::path p(path);
  return (p.parent_path() / p.stem()).string();
}

// The next folder below `parentFd`, created when missing; a symbolic link is never followed.
int OpenChildFolder(int parentFd, const std::string& name) {
  // O_NOFOLLOW makes the open fail when this name is a symbolic link, so a planted link cannot
  // redirect later writes.
  int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // EEXIST is accepted because the name may have appeared since the first open; the second open
    // still refuses a link or a non-folder.
    if (::mkdirat(parentFd, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  return fd;
}

// The entry's DOS date and time taken as local time.
timespec LocalTimeOf(const tm_unz& dosTime) {
  std::tm local{};
  local.tm_sec = static_cast<int>(dosTime.tm_sec);
  local.tm_min = static_cast<int>(dosTime.tm_min);
  local.tm_hour = static_cast<int>(dosTime.tm_hour);
  local.tm_mday = static_cast<int>(dosTime.tm_mday);
  local.tm_mon = static_cast<int>(dosTime.tm_mon);
  local.tm_year = static_cast<int>(dosTime.tm_year) - 1900;
  // -1 lets mktime decide from the date whether daylight saving time applies.
  local.tm_isdst = -1;
  return timespec{std::mktime(&local), 0};
}

}  // namespace

CUnzipper::CUnzipper(const std::string& archivePath, ExtractLimits limits)
    : defaultFolder_(WithoutExtension(archivePath)), limits_(limits) {
  // unzOpen64 gives null for a missing file or a file that is not a ZIP archive; IsOpen then
  // reports false and UnzipTo fails.
  archive_ = unzOpen64(archivePath.c_str());
}

CUnzipper::~CUnzipper() {
  Close();
}

void CUnzipper::Close() {
  // Clearing the handle lets Close be called again, as the destructor does after an explicit
  // Close.
  if (archive_ != nullptr) unzClose(Handle(archive_));
  archive_ = nullptr;
}

// Returns false so that callers can write `return Fail(...)`; error_ holds only the latest reason.
bool CUnzipper::Fail(const std::string& why) {
  error_ = why;
  return false;
}

bool CUnzipper::UnzipTo(const std::string& folder, bool ignorePaths) {
  error_.clear();
  if (!IsOpen()) return Fail("no archive open (missing or not a ZIP archive)");
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(Handle(archive_), &global) != UNZ_OK) return Fail("unreadable archive");
  // An early refusal based on the archive's stated total, before anything is written.
  if (global.number_entry > limits_.maxEntries)
    return Fail("more than " + std::to_string(limits_.maxEntries) + " entries");
  if (unzGoToFirstFile(Handle(archive_)) != UNZ_OK) return Fail("archive without entries");

  const std::string target = folder.empty() ? defaultFolder_ : folder;
  std::error_code ec;
  // Errors here are ignored; the open that follows decides whether the folder can be used.
  std::filesystem::create_directories(target, ec);
  const Fd folderFd(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folderFd.get() < 0) return Fail(target + ": the folder cannot be created or opened");

  // The total runs across all entries, so maxTotalBytes bounds the whole extraction and not each
  // file.
  uint64_t written = 0;
  for (uint64_t entries = 1;; ++entries) {
    // Entries are counted again during the walk, so the limit holds even if the walk meets more
    // entries than the stated total.
    if (entries > limits_.maxEntries)
      return Fail("more than " + std::to_string(limits_.maxEntries) + " entries");
    if (!ExtractCurrent(folderFd.get(), ignorePaths, written)) return false;
    const int next = unzGoToNextFile(Handle(archive_));
    // The only successful exit: every entry up to the end of the list has been extracted.
    if (next == UNZ_END_OF_LIST_OF_FILE) return true;
    if (next != UNZ_OK)
      return Fail("broken entry directory after entry " + std::to_string(entries));
  }
}

bool CUnzipper::ExtractCurrent(int folderFd, bool ignorePaths, uint64_t& written) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(Handle(archive_), &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
      UNZ_OK)
    return Fail("unreadable entry header");
  // The length is checked before the buffer is sized from it.
  if (info.size_filename > kMaxEntryNameBytes)
    return Fail("entry name longer than " + std::to_string(kMaxEntryNameBytes) + " bytes");
  // The extra byte lets minizip write its terminator; the name itself is taken by length.
  std::vector<char> nameBuffer(info.size_filename + 1, '\0');
  unzGetCurrentFileInfo64(Handle(archive_), &info, nameBuffer.data(), nameBuffer.size(), nullptr, 0,
                          nullptr, 0);
  const std::string name(nameBuffer.data(), info.size_filename);
  // Folder entries are skipped; ExtractCurrent creates a folder only when a file lies below it, so
  // empty folders are not made.
  if (IsFolderEntry(name)) return true;

  std::string why;
  auto components = EntryComponents(name, why);
  if (!components) return Fail("\"" + name + "\": refused, " + why);
  // Only the file name is kept; EntryComponents never returns an empty list, so end() - 1 is
  // valid.
  if (ignorePaths) components->erase(components->begin(), components->end() - 1);

  // Each folder descriptor stays open until the file is opened below it, and all of them close
  // when the method returns.
  std::vector<std::unique_ptr<Fd>> folders;
  int parentFd = folderFd;
  // Every part except the last is a folder; "a/b/c.txt" opens a, then b, and creates c.txt in b.
  for (std::size_t i = 0; i + 1 < components->size(); ++i) {
    folders.push_back(std::make_unique<Fd>(OpenChildFolder(parentFd, (*components)[i])));
    parentFd = folders.back()->get();
    if (parentFd < 0)
      return Fail("\"" + name + "\": folder \"" + (*components)[i] +
                  "\" cannot be created, or is not a plain folder");
  }
  const std::string& fileName = components->back();
  // O_TRUNC overwrites a file of an earlier entry with the same name; O_NOFOLLOW refuses a link as
  // the final name.
  const Fd file(::openat(parentFd, fileName.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (file.get() < 0) return Fail("\"" + name + "\": cannot be written (or is a symbolic link)");
  if (!CopyCurrentTo(file.get(), name, written)) {
    ::unlinkat(parentFd, fileName.c_str(), 0);
    return false;
  }
  const timespec when = LocalTimeOf(info.tmu_date);
  // UTIME_OMIT leaves the access time alone; only the modification time takes the entry's date,
  // and a failure of futimens is ignored.
  const std::array<timespec, 2> times = {timespec{0, UTIME_OMIT}, when};
  ::futimens(file.get(), times.data());
  return true;
}

bool CUnzipper::CopyCurrentTo(int fileFd, const std::string& name, uint64_t& written) {
  if (unzOpenCurrentFile(Handle(archive_)) != UNZ_OK)
    return Fail("\"" + name + "\": entry cannot be opened");
  std::array<char, kPieceBytes> piece{};
  bool ok = true;
  for (;;) {
    const int got = unzReadCurrentFile(Handle(archive_), piece.data(), piece.size());
    // Zero means the entry's data is exhausted.
    if (got == 0) break;
    if (got < 0) {
      ok = Fail("\"" + name + "\": data cannot be read (error " + std::to_string(got) + ")");
      break;
    }
    written += static_cast<uint64_t>(got);
    // The check comes before the write, so the piece that crosses the limit is never written; with
    // the default of 67108864 bytes, the first byte over that total fails.
    if (written > limits_.maxTotalBytes) {
      ok = Fail("\"" + name + "\": more than " + std::to_string(limits_.maxTotalBytes) +
                " bytes in all");
      break;
    }
    // A partial write is treated as a failure and is not retried.
    if (::write(fileFd, piece.data(), static_cast<std::size_t>(got)) != got) {
      ok = Fail("\"" + name + "\": short write");
      break;
    }
  }
  // The entry is always closed, even after a failure; minizip reports the CRC result only here,
  // once all the data has been read.
  const int closed = unzCloseCurrentFile(Handle(archive_));
  // Only the first failure is kept, so a close error does not overwrite an earlier read or write
  // failure.
  if (ok && closed != UNZ_OK)
    ok = Fail("\"" + name + "\": " + (closed == UNZ_CRCERROR ? "CRC mismatch" : "broken entry"));
  return ok;
}

}  // namespace nvkit::usbwriter::archive
