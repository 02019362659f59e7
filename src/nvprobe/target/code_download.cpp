/*
 * Writes a download range to the target and optionally compares it afterwards. Download marks the
 * call as a code access. Without the IDE's flash-aware flag it does one plain write. With the flag
 * it either writes the whole range or, when Download to Flash is off, only the parts
 * PartsOutsideFlash finds outside the algorithm table's flash ranges, and then verifies if asked.
 * VerifyMemory walks the range in chunks of kMemoryChunk bytes and stops at the first port failure
 * or differing byte.
 */
#include "target/code_download.h"

#include <fmt/printf.h>

#include <algorithm>
#include <array>

#include "options/driver_options.h"
#include "platform/message_box.h"
#include "target/port_operations.h"
#include "target/target_host.h"

namespace nvkit::nvprobe {
namespace {

constexpr const char* kMismatchFormat =
    "Memory Missmatch!\nAddress: 0x%08X\n  Value = 0x%02X\n  Expected = 0x%02X\n\n";

// 64-bit bounds, so a range that reaches the top of the 32-bit space does not wrap. Start
// 0xFFFF0000 with size 0x10000 ends at 0x100000000 instead of 0.
struct Span64 {
  uint64_t first;
  uint64_t end;  // exclusive
};

// Only entries with a nonzero size become ranges, and at most kMaxAlgorithms entries are read,
// whatever algoCount says.
std::vector<Span64> FlashRanges(const DriverOptions& options) {
  std::vector<Span64> ranges;
  const std::size_t count = std::min<std::size_t>(options.algoCount, kMaxAlgorithms);
  for (std::size_t i = 0; i < count; ++i) {
    const FlashAlgoEntry& entry = options.algorithms[i];
    if (entry.size != 0) ranges.push_back({entry.start, uint64_t{entry.start} + entry.size});
  }
  return ranges;
}

bool KnowsFlashRanges(TargetHost& driver) {
  const AgDebugState* state = driver.DebugState();
  return state != nullptr && (state->flags & AG_STATE_FLASH_AWARE) != 0;
}

// Writes only the parts outside the flash ranges; a failure there ends the session.
bool WriteOutsideFlash(TargetHost& driver, MemoryCall& call, uint32_t address, const uint8_t* data,
                       uint32_t count) {
  // Each part's data starts at its distance from the download's first address, so the part's bytes
  // line up with the caller's buffer.
  for (const DownloadPart& part : PartsOutsideFlash(driver.Options(), address, count)) {
    if (!WriteWithCache(driver, call, part.address, data + (part.address - address), part.length)) {
      driver.SetFatal();
      return false;
    }
  }
  return true;
}

void ShowMismatch(TargetHost& driver, uint32_t address, uint8_t value, uint8_t expected) {
  driver.ShowMessage(fmt::sprintf(kMismatchFormat, address, value, expected), kErrorCaption,
                     platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

std::vector<DownloadPart> PartsOutsideFlash(const DriverOptions& options, uint32_t address,
                                            uint32_t count) {
  const std::vector<Span64> flash = FlashRanges(options);
  std::vector<DownloadPart> parts;
  const uint64_t end = uint64_t{address} + count;
  // Alternates between skipping flash and emitting a gap. Example: download 0x1000 with count
  // 0x3000 and one flash range [0x2000,0x2800). At 0x1000 nothing covers, nextFlash is 0x2000, so
  // part (0x1000,0x1000) is emitted. At 0x2000 the position jumps to 0x2800, then part
  // (0x2800,0x1800) is emitted. Overlapping ranges chain over iterations, since each jump lands
  // where the next covering range is found.
  for (uint64_t at = address; at < end;) {
    uint64_t flashEnd = at;    // end of the flash ranges holding `at`
    uint64_t nextFlash = end;  // start of the next flash range behind `at`
    for (const Span64& range : flash) {
      if (at >= range.first && at < range.end) {
        flashEnd = std::max(flashEnd, range.end);
      } else if (range.first > at) {
        nextFlash = std::min(nextFlash, range.first);
      }
    }
    if (flashEnd > at) {
      // Clamped to the download's end, so a flash range reaching past the download still ends the
      // loop.
      at = std::min(flashEnd, end);
      continue;
    }
    // nextFlash starts at end and only shrinks, so the length never runs past the download and
    // fits in 32 bits.
    parts.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(nextFlash - at)});
    at = nextFlash;
  }
  return parts;
}

bool Download(TargetHost& driver, MemoryCall& call, uint32_t address, const uint8_t* data,
              uint32_t count) {
  call.codeAccess = true;
  // Here the download is an ordinary write: no flash skipping and no verify.
  if (!KnowsFlashRanges(driver)) return WriteWithCache(driver, call, address, data, count);
  const bool written = driver.Options().Has(kDownloadToFlash)
                           ? WriteWithCache(driver, call, address, data, count)
                           : WriteOutsideFlash(driver, call, address, data, count);
  if (!written) return false;
  // Verification runs only after every write succeeded and only with Verify Code Download on.
  return !driver.Options().Has(kVerifyDownload) || VerifyMemory(driver, call, address, data, count);
}

bool VerifyMemory(TargetHost& driver, MemoryCall& call, uint32_t address, const uint8_t* expected,
                  uint32_t count) {
  // Reused for every chunk. It is loaded with the expected bytes before each verify call, and any
  // byte that differs from `expected` after the call counts as a mismatch.
  std::array<uint8_t, kMemoryChunk> scratch{};
  for (uint32_t done = 0; done < count;) {
    const uint32_t chunk = std::min(kMemoryChunk, count - done);
    const uint8_t* want = expected + done;
    std::copy(want, want + chunk, scratch.begin());
    uint32_t at = address + done;
    // `at` goes by pointer so the port can leave the failing address in it, which TransferFailed
    // then records.
    const int status = driver.Ports().verifyMemory(driver, &at, scratch.data(), chunk);
    if (status != 0) return TransferFailed(driver, call, at, status);
    const auto [got, wanted] = std::mismatch(scratch.begin(), scratch.begin() + chunk, want);
    if (got != scratch.begin() + chunk) {
      const auto offset = static_cast<uint32_t>(got - scratch.begin());
      // The address is the chunk start plus the offset. The fourth byte of the second chunk is
      // address + 1024 + 3.
      ShowMismatch(driver, address + done + offset, *got, *wanted);
      call.error = true;
      call.errorAddress = address + done + offset;
      return false;
    }
    done += chunk;
  }
  return true;
}

}  // namespace nvkit::nvprobe
