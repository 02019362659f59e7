// The chips' boot-firmware command set, one feature report per request: builds each request,
// sends it through the feature channel to the selected device, waits, reads and checks the reply
// and returns one of the six status codes. Three forms: the first generation (8 bytes, reply after
// a fixed wait), the second generation (8 bytes, reply by polling with 0x2A) and the 64-byte form
// of the 32-bit types.
//
// Contract: used by one thread at a time (the programming worker). Every call is bounded: the
// transport bounds each report and polling stops after 50 reads (or the bound a long-running
// step passes). A reply counts only when it echoes the command it answers; a device still busy
// at the bound is RETURN_BUSY, never a value. Commands show no message; only ReturnBootMode
// reports its failure to the user itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/message_box.h"
#include "usbwriter/protocol/isp_steps.h"
#include "usbwriter/transport/feature_channel.h"

namespace nvkit::usbwriter::protocol {

enum class Generation : uint8_t {
  kFirst,   // codes 0x01-0x09
  kSecond,  // codes 0x20-0x2A
};

inline constexpr std::size_t kShortReport = 8;
inline constexpr std::size_t kLongReport = 64;
inline constexpr int kPollLimit = 50;

using ShortReport = std::array<uint8_t, kShortReport>;
using LongReport = std::array<uint8_t, kLongReport>;

class ISP_Command {
 public:
  explicit ISP_Command(transport::FeatureChannel& channel);
  virtual ~ISP_Command();
  ISP_Command(const ISP_Command&) = delete;
  ISP_Command& operator=(const ISP_Command&) = delete;

  void SetIds(uint16_t vendorId, uint16_t productId);
  // The wait between request and reply; the tool's Delay unless replaced (a run measuring or
  // skipping its waits passes its own).
  void SetDelay(std::function<void(uint32_t ms)> delay) { delay_ = std::move(delay); }
  uint16_t VendorId() const { return vendorId_; }
  uint16_t ProductId() const { return productId_; }

  // The raw report that switches the chip to its boot firmware, then 10 ms. A failed send logs
  // "Failed to return Kernel Mode!!" and shows "Return Boot Mode Failed!!"; false then.
  bool ReturnBootMode(int chipType, const AddLog& log, platform::MessageBoxSink& boxes);

  // 8-byte commands of either generation.
  int GetFirmwareVersion(Generation generation, uint32_t& version);
  int CompareISPPassword(Generation generation, const std::array<uint8_t, 4>& password);
  int SetEncryptionAlgorithm(Generation generation, uint8_t algorithm);
  int EnableErase(Generation generation, uint16_t start, uint8_t count);  // send only
  // While the erase still shows busy, reads again for up to `busyBoundMs` more (at least the
  // 50 polls of the second generation).
  int GetEraseResult(Generation generation, uint32_t busyBoundMs = 0);
  int EnableProgram(Generation generation, uint16_t start, uint16_t count);
  // The second generation has no area: it sends 0 there.
  int GetCheckSum(Generation generation, uint8_t area, uint16_t address, uint16_t& sum);
  int ReturnUserMode(Generation generation);  // send only
  int SetCodeOption(Generation generation, uint32_t word0, uint32_t word1);
  int GetCodeOption(Generation generation, std::array<uint32_t, 2>& words);
  // First generation: sub-commands 0 to 3.
  int GetCodeOption(std::array<uint32_t, 4>& words);
  // Second generation only.
  int EnterISPMode();
  // Polls with 0x2A until a reply is not busy or 50 reads were made (RETURN_BUSY then); the
  // last reply is left in `reply` for the caller's checks.
  int EnableCheckData(ShortReport& reply) { return EnableCheckData(reply, kPollLimit); }
  int PollCount() const { return pollCounter_; }

  // 64-byte form (65-byte reports).
  int GetFirmwareVersion64(uint32_t& wordA, uint32_t& wordB);
  // The option-area erase and the option-word write: their replies must echo them with the
  // acknowledge pattern.
  int EraseOptionArea64();
  int WriteOptionWord64(const std::array<uint8_t, 4>& options);
  int EnableErase64(uint16_t start, uint8_t count);  // send only
  int EnableProgram64(uint32_t start, uint16_t count);
  // The reply to the last 64-byte command or its data (the erase's blank sum, the programmed
  // image's sum): echoed, acknowledged, the 16-bit sum in bytes 8-9. Reads again while the
  // reply shows busy, for up to `busyBoundMs`.
  int ReadSum64(uint32_t busyBoundMs, uint16_t& sum);

  // Raw data reports of 8 or 64 bytes, without header.
  bool SendData(std::span<const uint8_t> block);
  bool ReadData(std::span<uint8_t> buffer);
  const LongReport& Reply64() const { return reply_; }

 private:
  struct ShortCommand {
    uint8_t code;
    uint8_t sub;
    uint32_t parameter;  // request bytes 4-7
  };
  // Sends, waits `waitMs`, reads and checks the echo (first generation).
  int Exchange(const ShortCommand& command, uint32_t waitMs, ShortReport& reply);
  // Sends, waits `waitMs`, polls and checks the echo (second generation).
  int ExchangePolled(const ShortCommand& command, uint32_t waitMs, ShortReport& reply);
  int Exchange(Generation generation, const ShortCommand& command, uint32_t waitMs,
               ShortReport& reply);
  int SendOnly(const ShortCommand& command);
  // An acknowledged exchange: RETURN_OK, else RETURN_ACK_FAILED (or the exchange's failure).
  int Acknowledged(Generation generation, const ShortCommand& command, uint32_t waitMs);
  int ReadEcho(const ShortCommand& command, ShortReport& reply);
  int EnableCheckData(ShortReport& reply, int pollLimit);
  // The 64-byte reply to the request in the request buffer, read again while busy.
  int ReadReply64(uint32_t busyBoundMs);
  void SetLongHeader(uint8_t code);
  int SendLong();
  void Wait(uint32_t ms) const;

  transport::FeatureChannel& channel_;
  LongReport request_{};  // the 64-byte form's request; not cleared between commands
  LongReport reply_{};
  uint16_t vendorId_;
  uint16_t productId_ = 0x7300;
  int pollCounter_ = 0;
  std::function<void(uint32_t ms)> delay_;
};

}  // namespace nvkit::usbwriter::protocol
