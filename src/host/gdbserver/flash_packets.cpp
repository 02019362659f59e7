/*
 * Routes GDB's flash-load packets. Erase and write requests are checked and recorded in the
 * staging object. vFlashDone turns the staged ranges into one driver download, times it, prints
 * the rate and resets the core. Staging is cleared before the download runs, so a failed download
 * also leaves nothing staged for a retry.
 */
#include "gdbserver/flash_packets.h"

#include <fmt/format.h>

#include <chrono>

#include "gdbserver/error_replies.h"
#include "gdbserver/rsp_request.h"

namespace nvkit::host::gdb {
namespace {

constexpr std::string_view kErase = "vFlashErase:";
constexpr std::string_view kWrite = "vFlashWrite:";
constexpr std::string_view kDone = "vFlashDone";

// Every range carries the byte count of the whole download as its last field. The pointers refer
// to the staged vectors, which must outlive the driver's download.
std::vector<AgDownloadRange> DownloadRanges(const std::vector<StagedRange>& staged) {
  uint32_t total = 0;
  for (const StagedRange& range : staged) total += static_cast<uint32_t>(range.bytes.size());
  std::vector<AgDownloadRange> ranges;
  for (const StagedRange& range : staged) {
    ranges.push_back(AgDownloadRange{range.address, static_cast<uint32_t>(range.bytes.size()),
                                     range.bytes.data(), total});
  }
  return ranges;
}

}  // namespace

std::string FlashPackets::Handle(std::string_view packet) {
  if (packet.starts_with(kErase)) {
    const auto range = ParseAddressLength(packet.substr(kErase.size()));
    if (!range) return kMalformed;
    return staging_.Erase(range->address, range->length) ? "OK" : kFlashFailed;
  }
  if (packet.starts_with(kWrite)) {
    const auto write = ParseFlashWrite(packet.substr(kWrite.size()));
    if (!write) return kMalformed;
    return staging_.Write(write->address, write->bytes) ? "OK" : kFlashFailed;
  }
  if (packet == kDone) return Done();
  // The empty reply for any other vFlash packet is the protocol's way of saying the packet is not
  // supported.
  return "";
}

std::string FlashPackets::Done() {
  const std::vector<StagedRange> staged = staging_.Ranges();
  staging_.Clear();
  if (staged.empty()) return "OK";
  session_.SetDownloadRanges(DownloadRanges(staged));
  const auto started = std::chrono::steady_clock::now();
  const int32_t result = session_.FlashDownload();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Clearing the driver's ranges before returning keeps it from holding pointers into `staged`,
  // which is destroyed when this call ends.
  session_.SetDownloadRanges({});
  if (result != 0 || session_.SessionClosedMessages() > 0) {
    fmt::print(stderr, "nvdebug: the flash download failed\n");
    return kFlashFailed;
  }
  last_ = FlashOutcome{0, seconds};
  for (const StagedRange& range : staged) last_.bytes += range.bytes.size();
  fmt::print("Flashed {} bytes in {:.2f} s ({:.1f} KiB/s).\n", last_.bytes, seconds,
             seconds > 0 ? static_cast<double>(last_.bytes) / 1024.0 / seconds : 0.0);
  std::fflush(stdout);
  return session_.Reset() == 0 ? "OK" : kFlashFailed;
}

}  // namespace nvkit::host::gdb
