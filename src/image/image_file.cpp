// Reading an image file of any supported format, chosen by name or by contents.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "image/image.h"
#include "platform/file_text.h"

namespace nvkit::image {

namespace {

// One past the highest 32-bit address, as a 64-bit value so the room calculation cannot wrap.
constexpr uint64_t kAddressSpace = uint64_t{1} << 32;
// The largest image file read: several times what any target of the kit can hold, even as HEX text.
constexpr uint64_t kImageFileLimit = platform::kFileSizeLimit;

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::optional<Format> FormatFromExtension(const std::filesystem::path& path) {
  // The extension includes its dot and is compared case-insensitively, so "app.HEX" gives ".hex";
  // a name with no extension gives nothing.
  const std::string extension = Lowercase(path.extension().string());
  if (extension == ".hex" || extension == ".ihx" || extension == ".ihex") return Format::kIntelHex;
  if (extension == ".elf" || extension == ".axf" || extension == ".out") return Format::kElf;
  if (extension == ".bin") return Format::kBinary;
  return std::nullopt;
}

// Raw binary is never recognised from contents; a HEX file is recognised only when its first byte
// is ':', so leading blank lines or spaces defeat detection.
std::optional<Format> FormatFromContents(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' &&
      bytes[3] == 'F')
    return Format::kElf;
  if (!bytes.empty() && bytes[0] == ':') return Format::kIntelHex;
  return std::nullopt;
}

ReadResult ReadAs(Format format, std::span<const uint8_t> bytes, uint32_t binaryBase) {
  switch (format) {
    case Format::kIntelHex:
      return ReadIntelHex({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    case Format::kElf:
      return ReadElf(bytes);
    case Format::kBinary:
      return ReadBinary(bytes, binaryBase);
    case Format::kAuto:
      break;
  }
  // Reached only for kAuto; ReadImageFile resolves kAuto before calling ReadAs.
  return ReadResult::Fail("no image format chosen");
}

std::string WhyUnread(const platform::FileRead& file, uint64_t room, uint32_t binaryBase) {
  using platform::FileReadStatus;
  // A too-large file that also exceeds the room above a binary base gets the address-space
  // message; a too-large file within that room keeps the platform's own error text.
  if (file.status == FileReadStatus::TooLarge && file.size > room)
    return fmt::format("{} bytes at 0x{:08X} run past the 32-bit address space", file.size,
                       binaryBase);
  if (file.status == FileReadStatus::Missing || file.status == FileReadStatus::Failed)
    return fmt::format("cannot read the file ({})", file.error);
  return file.error;
}

}  // namespace

std::optional<Format> ParseFormatName(std::string_view name) {
  const std::string lower = Lowercase(name);
  if (lower == "hex" || lower == "ihex") return Format::kIntelHex;
  if (lower == "elf") return Format::kElf;
  if (lower == "bin" || lower == "binary") return Format::kBinary;
  // "auto" is accepted as well, giving kAuto.
  if (lower == "auto") return Format::kAuto;
  return std::nullopt;
}

ReadResult ReadImageFile(const std::filesystem::path& path, Format format, uint32_t binaryBase) {
  // The extension is consulted only when no format was given; an unrecognised extension leaves
  // kAuto for the contents check.
  if (format == Format::kAuto) format = FormatFromExtension(path).value_or(Format::kAuto);
  // A binary image claims the address space from its base up.
  const uint64_t room = format == Format::kBinary ? kAddressSpace - binaryBase : kAddressSpace;
  const platform::FileRead file =
      platform::ReadFileLimited(path.string(), std::min(kImageFileLimit, room));
  if (!file)
    return ReadResult::Fail(
        fmt::format("{}: {}", path.string(), WhyUnread(file, room, binaryBase)));
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.bytes.data()),
                                       file.bytes.size());
  if (format == Format::kAuto) {
    const auto chosen = FormatFromContents(bytes);
    // `binaryBase` only matters when the format ends up binary; a file detected as HEX or ELF
    // ignores it.
    if (!chosen)
      return ReadResult::Fail(
          fmt::format("{}: unknown image format (name it .hex, .elf or .bin, or give the format)",
                      path.string()));
    format = *chosen;
  }
  ReadResult result = ReadAs(format, bytes, binaryBase);
  // Only failures gain the path prefix; a successful result is returned as the reader built it.
  if (!result) result.error = fmt::format("{}: {}", path.string(), result.error);
  return result;
}

}  // namespace nvkit::image
