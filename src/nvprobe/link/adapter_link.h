// The command layer's connection: the adapter port, the values the identify command fills, the
// running word and the result word, and the single send routine every command goes through.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "link/adapter_port.h"
#include "link/report.h"

namespace nvkit::nvprobe {

// Product identifiers tried, in order, when opening the adapter.
inline constexpr uint16_t kAdapterProducts[] = {0x7601, 0x5700, 0x5701};
inline constexpr uint32_t kReplyTimeoutMs = 2000;
inline constexpr uint32_t kReportOutAccepted = kReportSize + 1;  // report ID + 64 bytes
inline constexpr uint32_t kNoTarget = 0xFFFFFFFF;

// How a command's reply is judged.
enum class ReplyCheck {
  kStatusByte,  // byte 0 must be 1
  kData,        // no status byte: the exchange alone decides
};

// One adapter command: its code, its name in failure texts and its reply check.
struct CommandSpec {
  uint16_t code;
  const char* name;
  ReplyCheck check;
};

struct AdapterIdentity {
  uint32_t idCode = kNoTarget;
  uint16_t firmwareMajor = 0;
  uint16_t firmwareMinor = 0;
  uint8_t hardwareVersion = 0;
  bool answered = false;  // the adapter answered the identify command
};

class AdapterLink {
 public:
  explicit AdapterLink(AdapterPort& port) : port_(port) {}

  AdapterPort& Port() { return port_; }

  // Opens the adapter by the product identifiers in order; true if one opened.
  bool OpenAdapter();
  // Why the last OpenAdapter found an adapter it could not open ("" when none).
  const std::string& OpenError() const { return openError_; }
  void CloseAdapter() { port_.Close(); }

  // Sends `request` and reads `replyLength` bytes into `reply`; the caller holds the busy flag.
  // On failure the text names the command and the failing step.
  bool Exchange(const CommandSpec& command, const Report& request, uint8_t* reply,
                uint32_t replyLength);
  // The same with the busy-flag handshake around it.
  bool ExchangeClaimed(const CommandSpec& command, const Report& request, uint8_t* reply,
                       uint32_t replyLength);
  // A command whose request is the code alone and whose reply has a status byte.
  bool Simple(const CommandSpec& command);

  // Sends one report without reading a reply (block writes); the caller holds the busy flag.
  bool SendOnly(const CommandSpec& command, const Report& request);
  // Reads a reply of `replyLength` bytes and applies the command's check.
  bool ReadReply(const CommandSpec& command, uint8_t* reply, uint32_t replyLength);

  const AdapterIdentity& Identity() const { return identity_; }
  void SetIdentity(const AdapterIdentity& identity) { identity_ = identity; }
  // Combined block commands from firmware major 2 on; three-step transfers before.
  bool CombinedBlocks() const { return identity_.firmwareMajor >= 2; }

  uint32_t RunningWord() const { return running_.load(); }
  void SetRunningWord(uint32_t value) { running_.store(value); }
  uint32_t ResultWord() const { return result_.load(); }
  void SetResultWord(uint32_t value) { result_.store(value); }
  void OrResultWord(uint32_t value) { result_.fetch_or(value); }

  // Text of the last failed exchange ("" when none failed yet).
  std::string LastFailure() const;
  // Records a failure found above the send routine (a reply's own status byte).
  void Fail(const CommandSpec& command, const std::string& step);

  // Shows a message box with OK (the driver's way: notification function or platform box).
  void SetMessageSink(std::function<void(const std::string&)> sink) {
    messageSink_ = std::move(sink);
  }
  void ShowMessage(const std::string& text) const {
    if (messageSink_) messageSink_(text);
  }

 private:
  AdapterPort& port_;
  AdapterIdentity identity_;
  std::atomic<uint32_t> running_{0};
  std::atomic<uint32_t> result_{0};
  mutable std::mutex failureMutex_;
  std::string lastFailure_;
  std::string openError_;
  std::function<void(const std::string&)> messageSink_;
};

}  // namespace nvkit::nvprobe
