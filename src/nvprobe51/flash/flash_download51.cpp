#include "flash/flash_download51.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "settings/options_word51.h"

namespace nvkit::nvprobe51 {
namespace {

constexpr const char* kProgramLabel = "Loading...";
constexpr const char* kVerifyLabel = "Verifying...";
constexpr uint64_t kCodeSpaceSize = 0x10000;

// The IDE's progress indicator and download ranges, reached through its notification function.
class DownloadHost {
 public:
  explicit DownloadHost(Driver51& driver) : driver_(driver) {}

  void Start(const char* label) { Notify(AgProgress{AG_PROGRESS_START, 0, 0, 100, label, ""}); }
  void SetPosition(int percent) {
    Notify(AgProgress{AG_PROGRESS_SET_POSITION, percent, 0, 100, "", ""});
  }
  void End() { Notify(AgProgress{AG_PROGRESS_CLOSE, 0, 0, 100, "", ""}); }

  // The range after `previous` (the first for nullptr); nullptr when the list has ended.
  const AgDownloadRange* NextRange(const AgDownloadRange* previous) {
    const AgNotifyFn notify = driver_.Handovers().notify;
    if (notify == nullptr) return nullptr;
    const auto* range = reinterpret_cast<const AgDownloadRange*>(
        notify(AG_NOTIFY_NEXT_RANGE, const_cast<AgDownloadRange*>(previous)));
    return range == nullptr || range->length == 0 ? nullptr : range;
  }

 private:
  void Notify(AgProgress progress) {
    const AgNotifyFn notify = driver_.Handovers().notify;
    if (notify != nullptr) notify(AG_NOTIFY_PROGRESS, &progress);
  }

  Driver51& driver_;
};

// Bytes done so far against the IDE's total, as the progress position.
class RunningTotal {
 public:
  uint32_t Bytes() const { return bytes_; }
  int Add(const AgDownloadRange& range) {
    bytes_ += range.length;
    if (range.total == 0) return 0;
    return static_cast<int>(std::min<uint64_t>(uint64_t{bytes_} * 100 / range.total, 100));
  }

 private:
  uint32_t bytes_ = 0;
};

// Only 16 bits of an address travel: a range running past the code space would wrap round and
// land on the start of flash, so it fails at its start instead.
bool FitsCodeSpace(const AgDownloadRange& range) {
  return (range.start & 0xFFFFu) + uint64_t{range.length} <= kCodeSpaceSize;
}

// A failed program or verify step leaves the session running; its line names the address, and
// the link failure behind it must not surface later as the cause of something else.
bool ReportStepFailure(Driver51& driver, const std::string& text) {
  driver.OutputError(text);
  driver.Link().ClearFailure();
  return false;
}

// True when every range was programmed.
bool ProgramAll(Driver51& driver, DownloadHost& host) {
  host.Start(kProgramLabel);
  RunningTotal total;
  for (const AgDownloadRange* range = host.NextRange(nullptr); range != nullptr;
       range = host.NextRange(range)) {
    uint32_t failing = range->start;
    if (!FitsCodeSpace(*range) ||
        driver.Link().ProgramBlock(static_cast<uint16_t>(range->start), range->data, range->length,
                                   failing) != 0) {
      return ReportStepFailure(driver, fmt::format("Flash Write Failed at {:04X}", failing));
    }
    host.SetPosition(total.Add(*range));
  }
  host.SetPosition(100);
  driver.OutputText(fmt::format("Flash Write Done: {} bytes programmed.\n", total.Bytes()));
  host.End();
  return true;
}

// The address that fails verification of `range`, if any.
std::optional<uint32_t> VerifyRange(Driver51& driver, const AgDownloadRange& range,
                                    std::vector<uint8_t>& buffer) {
  if (range.length > kVerifyBufferSize || !FitsCodeSpace(range)) return range.start;
  uint32_t failing = range.start;
  if (driver.Link().ReadBackBlock(static_cast<uint16_t>(range.start), buffer.data(), range.length,
                                  failing) != 0) {
    return failing;
  }
  const auto [flash, expected] =
      std::mismatch(buffer.begin(), buffer.begin() + range.length, range.data);
  if (flash == buffer.begin() + range.length) return std::nullopt;
  return static_cast<uint16_t>(range.start + (flash - buffer.begin()));
}

// True when every range read back as it was programmed.
bool VerifyAll(Driver51& driver, DownloadHost& host) {
  host.Start(kVerifyLabel);
  std::vector<uint8_t> buffer(kVerifyBufferSize);
  RunningTotal total;
  bool verified = true;
  for (const AgDownloadRange* range = host.NextRange(nullptr); range != nullptr;
       range = host.NextRange(range)) {
    if (const std::optional<uint32_t> failing = VerifyRange(driver, *range, buffer)) {
      verified = ReportStepFailure(driver, fmt::format("Flash Verify Failed at {:04X}", *failing));
      break;
    }
    host.SetPosition(total.Add(*range));
  }
  if (verified) {
    host.SetPosition(100);
    driver.OutputText(fmt::format("Flash Verify Done: {} bytes verified.\n", total.Bytes()));
  }
  host.End();
  return verified;
}

const Command51& EraseCommandOf(uint32_t options) {
  return (options & options51::kEraseCalibrated) != 0 ? command51::kEraseCalibrated
                                                      : command51::kEraseChip;
}

}  // namespace

int32_t PrepareDownload(Driver51& driver) {
  driver.SetDownloadFlag(true);
  const uint32_t options = driver.Settings().options;
  if ((options & options51::kEraseBits) == 0) return 0;
  CAdapterLink& link = driver.Link();
  link.ClearFailure();
  if (!link.SendConnect(link.ChipTable().connectPayload)) {
    driver.SetFatal();
    return 1;
  }
  if (!link.SendCommand(EraseCommandOf(options))) {
    driver.SetFatal();
    driver.OutputError("Flash Erase failed.");
    return 1;
  }
  driver.OutputText("Flash Erase Done.\n");
  return 0;
}

int32_t DownloadRanges(Driver51& driver) {
  const uint32_t options = driver.Settings().options;
  DownloadHost host(driver);
  driver.Link().ClearFailure();
  bool done = (options & options51::kProgram) == 0 || ProgramAll(driver, host);
  if (done && (options & options51::kVerify) != 0) done = VerifyAll(driver, host);
  host.End();
  driver.SetDownloadFlag(false);
  return done ? 0 : 1;
}

}  // namespace nvkit::nvprobe51
