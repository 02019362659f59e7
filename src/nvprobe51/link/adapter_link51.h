// CAdapterLink: the 8051 adapter's command layer. Every exchange claims the process-wide busy
// flag, sends one 64-byte request and reads replies until one ends the command; memory moves in
// 56-byte chunks. Failures travel as results; the last one is kept as text naming command and
// step.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "link/command_table51.h"
#include "link/register_image51.h"
#include "nvprobe/link/adapter_port.h"
#include "platform/reply_timeout.h"

namespace nvkit::nvprobe51 {

using nvprobe::AdapterPort;

// Product identifiers tried, in order, when opening the adapter.
inline constexpr uint16_t kAdapterProducts51[] = {0x5700, 0x5701};
// 1000 ms unless NVKIT_REPLY_TIMEOUT_MS sets another wait.
inline const uint32_t kReplyTimeoutMs = platform::ReplyTimeoutMs(1000);
// How long a long-running command (a chip erase) may take: real chips need 1 to 40 s.
inline constexpr uint32_t kLongRunningTimeoutMs = 60000;
inline constexpr uint32_t kMaxReplyReports = 500;
inline constexpr uint32_t kReportOutAccepted = kReportSize + 1;  // report ID + 64 bytes

struct AdapterInfo51 {
  uint32_t chipId = 0;
  uint16_t firmwareMajor = 0;
  uint8_t firmwareMinor = 0;
  uint8_t hardwareVersion = 0;
  std::string customerCode;  // 32 lower-case hex digits once queried
};

// What the chip tables said about the attached chip.
struct ChipTableData {
  std::string tableVersion;
  std::string customerLine;
  std::string standardLine;
  std::string deviceName;
  std::string flashSize;
  std::string connectPayload;
};

class CAdapterLink {
 public:
  explicit CAdapterLink(AdapterPort& port) : port_(port) {}

  AdapterPort& Port() { return port_; }
  // Opens the adapter by product identifier 0x5700, then 0x5701.
  bool Open();
  void Close();

  // One exchange: claim, send, receive until a reply of this command carries one of its end
  // statuses. Other reports are handed to `onOther` and skipped. The ending status, or nothing.
  using OtherReply = std::function<void(const Report51& reply)>;
  std::optional<uint8_t> Exchange(const Command51& command, const Report51& request,
                                  Report51& reply, const OtherReply& onOther = {});

  // A command without parameter: true on its success status.
  bool SendCommand(const Command51& command);
  // Connect with the connect payload text (hex pairs, 2 to 120 digits; an odd count fails
  // before anything is sent; other lengths go without payload).
  bool SendConnect(const std::string& payloadText);
  // A breakpoint command with its code address; a foreign reply's byte 4 becomes the limit.
  bool SendParamCommand(const Command51& command, uint16_t parameter);
  // Query status: running flag, PC, and the register image refreshed from the reply.
  bool QueryStatus(bool& running, uint16_t& pc, RegisterImage51& image);

  // Chunked transfers: 0 success, 1 failure; the first failing chunk ends the transfer and, when
  // asked, leaves its address in `failingAddress`.
  int ReadBlock(uint16_t address, uint8_t* destination, uint32_t length, const Command51& command,
                uint32_t* failingAddress = nullptr);
  int WriteBlock(uint16_t address, const uint8_t* source, uint32_t length,
                 const Command51& command, uint32_t* failingAddress = nullptr);
  int ProgramBlock(uint16_t address, const uint8_t* source, uint32_t length,
                   uint32_t& failingAddress);
  int ReadBackBlock(uint16_t address, uint8_t* destination, uint32_t length,
                    uint32_t& failingAddress);

  // Register block writes with Write SFR at 0x0100.
  bool WritePcOnly(uint16_t pc);
  bool WriteRegisterBlock(const RegisterImage51& image);

  bool QueryAdapterInfo();

  // The bound of a long-running command's reply (tests shorten it).
  void SetLongRunningTimeout(uint32_t milliseconds) { longRunningTimeoutMs_ = milliseconds; }

  // A copy: status queries update it from the thread of a go while another thread asks.
  AdapterInfo51 Info() const {
    std::lock_guard lock(infoMutex_);
    return info_;
  }
  uint32_t BreakpointLimit() const { return breakpointLimit_.load(); }
  bool ResetError() const { return resetError_.load(); }
  ChipTableData& ChipTable() { return chipTable_; }
  const ChipTableData& ChipTable() const { return chipTable_; }

  // The first failure since ClearFailure ("Read xdata: no reply within 1000 ms"), or "".
  std::string LastFailure() const;
  void ClearFailure();

 private:
  // Reads into `destination` or writes from `source` (the other is null).
  int Transfer(uint16_t address, uint32_t length, const Command51& command, const uint8_t* source,
               uint8_t* destination, uint32_t* failingAddress);
  bool Send(const Command51& command, const Report51& request);
  void Fail(const Command51& command, const std::string& step);
  void Fail(const char* name, const std::string& step);

  AdapterPort& port_;
  mutable std::mutex infoMutex_;
  AdapterInfo51 info_;
  std::atomic<uint32_t> breakpointLimit_{0};
  std::atomic<uint32_t> longRunningTimeoutMs_{kLongRunningTimeoutMs};
  std::atomic<bool> resetError_{false};
  ChipTableData chipTable_;
  mutable std::mutex failureMutex_;
  std::string lastFailure_;
};

}  // namespace nvkit::nvprobe51
