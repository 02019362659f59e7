// CUnzipper: the tool's small ZIP reader over minizip's unzip layer. It extracts every entry of
// one archive below a target folder and writes nothing outside it: names that leave the folder
// are refused, no symbolic link is followed below the folder, and the number of entries and the
// bytes written are bounded, so a hostile or broken archive ends the extraction with a reason.
#pragma once

#include <cstdint>
#include <string>

namespace nvkit::usbwriter::archive {

struct ExtractLimits {
  uint64_t maxEntries = 4096;
  uint64_t maxTotalBytes = uint64_t{64} << 20;  // settings files are small
};

class CUnzipper {
 public:
  explicit CUnzipper(const std::string& archivePath, ExtractLimits limits = {});
  virtual ~CUnzipper();
  CUnzipper(const CUnzipper&) = delete;
  CUnzipper& operator=(const CUnzipper&) = delete;

  bool IsOpen() const { return archive_ != nullptr; }
  // The archive's path without its extension: the target when UnzipTo is given no folder.
  const std::string& DefaultFolder() const { return defaultFolder_; }

  // Extracts every entry below `folder` (created level by level when missing); with
  // `ignorePaths` each entry lands in the folder itself under its file name. An entry that fails
  // ends the extraction; the file it was writing is removed. False, with Error(), on any failure
  // and for an archive without entries.
  bool UnzipTo(const std::string& folder, bool ignorePaths);
  void Close();
  // Why the last UnzipTo failed, naming the entry.
  const std::string& Error() const { return error_; }

 private:
  bool ExtractCurrent(int folderFd, bool ignorePaths, uint64_t& written);
  bool CopyCurrentTo(int fileFd, const std::string& name, uint64_t& written);
  bool Fail(const std::string& why);

  void* archive_ = nullptr;
  std::string defaultFolder_;
  ExtractLimits limits_;
  std::string error_;
};

}  // namespace nvkit::usbwriter::archive
