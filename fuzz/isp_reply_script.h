// The input of isp_replies_fuzz, shared with the program that records its seeds from simulated
// chips. Layout:
//   byte 0        what runs: 0-12 a whole programming run of that chip type; 13 and 14 single
//                 ISP_Command operations on 9- and 65-byte reports (value modulo 15)
//   run:          RunImage's fields (the image's version word, little-endian, the fill and the
//                 16 bytes the image starts with), then the replies
//   operations:   per operation its number, generation byte and parameters, then the replies
//                 it reads
//   reply:        one byte (0xFF: the read fails, else it succeeds), then the report's data bytes
// A used-up input reads as zeros, and every read then fails, so each run ends.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/protocol/isp_command.h"
#include "usbwriter/run/run_reporter.h"
#include "usbwriter/transport/feature_channel.h"

namespace nvkit::fuzz {

namespace chips = usbwriter::chips;

inline constexpr uint8_t kFirstOperationsTarget = chips::kChipTypeCount;
inline constexpr uint8_t kTargetCount = chips::kChipTypeCount + 2;
inline constexpr uint8_t kReadFails = 0xFF;
inline constexpr int kOperationCount = 21;

// Reads the input front to back.
class Script {
 public:
  explicit Script(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Empty() const { return at_ >= bytes_.size(); }
  uint8_t Byte() { return Empty() ? 0 : bytes_[at_++]; }
  // Little-endian; the reads are sequenced, as the operands of one expression are not.
  uint16_t U16() {
    const uint8_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  uint32_t U32() {
    const uint16_t low = U16();
    return low | static_cast<uint32_t>(U16()) << 16;
  }
  // The next `out.size()` bytes; zeros past the end.
  void Bytes(std::span<uint8_t> out) {
    for (uint8_t& byte : out) byte = Byte();
  }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t at_ = 0;
};

// A chip whose every reply comes from the script; sends always succeed. Keeps the last command
// sent (polls aside) and the last reply read, for the checks of the fuzz target.
class ScriptedChannel final : public usbwriter::transport::FeatureChannel {
 public:
  static constexpr uint8_t kPollCode = 0x2A;

  ScriptedChannel(Script& script, int reportLength) : script_(script), length_(reportLength) {}
  int FeatureReportLength() const override { return length_; }
  bool Set_Feature(std::span<const uint8_t> data) override {
    if (!data.empty() && data[0] != kPollCode) {
      lastCommand_.fill(0);
      std::copy_n(data.begin(), std::min(data.size(), lastCommand_.size()), lastCommand_.begin());
    }
    return true;
  }
  bool Get_Feature(std::span<uint8_t> output) override {
    replied_ = false;
    if (script_.Empty() || script_.Byte() == kReadFails) return false;
    std::vector<uint8_t> data(static_cast<std::size_t>(length_ - 1));
    script_.Bytes(data);
    std::copy_n(data.begin(), std::min(output.size(), data.size()), output.begin());
    std::copy_n(data.begin(), lastReply_.size(), lastReply_.begin());
    replied_ = true;
    return true;
  }
  const std::array<uint8_t, 8>& LastCommand() const { return lastCommand_; }
  // The data bytes of the last read; nothing when it failed.
  const std::array<uint8_t, 8>* LastReply() const { return replied_ ? &lastReply_ : nullptr; }

 private:
  Script& script_;
  int length_;
  std::array<uint8_t, 8> lastCommand_{};
  std::array<uint8_t, 8> lastReply_{};
  bool replied_ = false;
};

// Answers every question Yes, so a run goes as deep as its replies let it; keeps nothing.
class YesReporter final : public usbwriter::run::RunReporter {
 public:
  void Progress(int, int) override {}
  void Status(int, usbwriter::run::RunStatus) override {}
  void Log(int, const std::string&) override {}
  void Message(int, const std::string&, const std::string&) override {}
  bool Ask(int, const std::string&, const std::string&) override { return true; }
  void DeviceStarted(int) override {}
  void DeviceFinished(int, bool) override {}
};

// The image of a whole run: 64 KiB of `fill` starting with `head` (a chip's reset words), with
// `version` at the version address of each variant of an 8-bit chip type.
struct RunImage {
  uint32_t version = 0;
  uint8_t fill = 0;
  std::array<uint8_t, 16> head{};

  static RunImage Read(Script& script);
  void Write(std::vector<uint8_t>& out) const;
  std::vector<uint8_t> Bytes(int chipType) const;
};

// No wait at all: the scripted chip and the simulated one without timing are never busy.
void NoWait(uint32_t ms);

// Runs one whole programming run of `chipType` with the shipped password over `channel`, with no
// waits; true when the device was reported programmed and verified.
bool ProgramOverChannel(int chipType, const RunImage& image,
                        usbwriter::transport::FeatureChannel& channel,
                        usbwriter::run::RunReporter& reporter);

// Reads one operation's number, generation byte (bit 0: second generation) and parameters (a
// byte, a 16-bit and two 32-bit values) from `script` and runs it on `isp`; its status (RETURN_OK
// or RETURN_IN_FAILED for the raw reads and writes).
struct OperationResult {
  int operation;
  int status;
};
OperationResult RunOperation(usbwriter::protocol::ISP_Command& isp, Script& script);

// What a RETURN_OK of `operation` says of the last reply: it echoes the command's first four
// bytes, and bytes 4-7 (or 4-5) hold the acknowledge pattern. None: the operation makes no claim.
struct ReplyClaim {
  bool echo = false;
  std::size_t acknowledgeBytes = 0;
};
ReplyClaim ClaimOf(int operation);

}  // namespace nvkit::fuzz
