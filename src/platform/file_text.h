// Whole-file reads and replacing writes, byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nvkit::platform {

// The most bytes a whole-file read takes unless its reader states another limit.
inline constexpr uint64_t kFileSizeLimit = uint64_t{64} << 20;

enum class FileReadStatus : uint8_t {
  Ok,
  Missing,     // no such file
  NotRegular,  // a directory, FIFO, device or socket
  TooLarge,    // more than the reader's limit
  Failed,      // cannot be opened or read for another reason
};

struct FileRead {
  FileReadStatus status = FileReadStatus::Failed;
  std::string bytes;
  std::string error;  // the reason, without the path, when the status is not Ok
  uint64_t size = 0;  // the file's size when it is a regular file

  explicit operator bool() const { return status == FileReadStatus::Ok; }
};

// The one way this project reads a file whole: only a regular file of at most `maxBytes`, both
// checked before a byte is read, so a FIFO cannot block the reader, a device cannot feed it
// without end and a huge file cannot exhaust its memory.
FileRead ReadFileLimited(const std::string& path, uint64_t maxBytes = kFileSizeLimit);
// The bytes of ReadFileLimited with the default limit, or nothing.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Replaces the file's contents with `bytes`: written to a temporary file beside it and renamed
// over it, so a reader sees the old or the new contents and a failed write loses nothing. An
// existing file keeps its permission bits. The folder must exist.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace nvkit::platform
