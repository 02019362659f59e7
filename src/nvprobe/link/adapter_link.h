// The command layer's connection: the adapter port, the values the identify command fills, the
// running word and the result word, and the single send routine every command goes through.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "link/adapter_port.h"
#include "link/report.h"
#include "platform/reply_timeout.h"

namespace nvkit::nvprobe {

// Product identifiers tried, in order, when opening the adapter.
inline constexpr uint16_t kAdapterProducts[] = {0x7601, 0x5700, 0x5701};
// 2000 ms unless NVKIT_REPLY_TIMEOUT_MS sets another wait.
inline const uint32_t kReplyTimeoutMs = platform::ReplyTimeoutMs(2000);
inline constexpr uint32_t kReportOutAccepted = kReportSize + 1;  // report ID + 64 bytes
inline constexpr uint32_t kReportInTimedOut = 0xFFFE;            // NvxHidCtrlLib's time-out code
inline constexpr uint32_t kNoTarget = 0xFFFFFFFF;

// After a reply timed out, its late arrival is awaited for half the reply time-out before the
// next command goes out; after other failed receives only input already on its way is taken (a
// quiet gap of kDrainQuietMs). At most kDrainMaxReports reports are dropped, so a chattering
// device cannot hold the link.
inline const uint32_t kLateReplyWaitMs = kReplyTimeoutMs / 2;
inline constexpr uint32_t kDrainQuietMs = 50;
inline constexpr uint32_t kDrainMaxReports = 32;

// How a command's reply is judged.
enum class ReplyCheck {
  kStatusByte,  // byte 0 must be 1
  kData,        // no status byte: the exchange alone decides
};

// One adapter command: its code, its name in failure texts and its reply check.
struct CommandInfo {
  uint16_t code;
  const char* name;
  ReplyCheck check;
};

// The part of an exchange that failed.
enum class LinkStep : uint8_t {
  kNone,
  kOpen,          // no adapter could be opened
  kNotSent,       // the request could not be sent yet (the target runs, a bad argument)
  kBusyClaim,     // another exchange kept the busy flag
  kOutputReport,  // the output report was not accepted
  kReply,         // no reply, or a reply of the wrong length
  kReplyStatus,   // the reply's status byte says failure
  kReplyContent,  // the reply cannot be what the command asked for
  kRoutineTimeout,  // a routine did not end within the time the host gave it
};

// The last failed exchange: command, step and what came back.
struct LinkFailure {
  const char* command = "";
  uint16_t code = 0;
  LinkStep step = LinkStep::kNone;
  std::string detail;

  bool Failed() const { return step != LinkStep::kNone; }
  // "connect (0x8003): adapter status 0"; "" when nothing failed.
  std::string Text() const;
};

struct AdapterIdentity {
  uint32_t idCode = kNoTarget;
  uint16_t firmwareMajor = 0;
  uint16_t firmwareMinor = 0;
  uint8_t hardwareVersion = 0;
  // The adapter takes a combined block write while a routine runs and answers in request order.
  bool writesBesideRoutine = false;
  // The adapter takes memory reads and writes sent ahead of their replies while the core runs
  // and answers them in request order.
  bool memoryRequestsAhead = false;
  bool answered = false;  // the adapter answered the identify command
};

class AdapterLink {
 public:
  explicit AdapterLink(AdapterPort& port) : port_(port) {}

  AdapterPort& Port() { return port_; }

  // Opens the adapter by the product identifiers in order, holding the busy flag so that no
  // exchange of another thread sees the handles change; true if one opened.
  bool OpenAdapter();
  // Closes the adapter under the busy flag (also when the flag cannot be had: the library keeps
  // a read in progress on its own handle).
  void CloseAdapter();

  // Sends `request` and reads `replyLength` bytes into `reply`; the caller holds the busy flag.
  // On failure the text names the command and the failing step.
  bool Exchange(const CommandInfo& command, const Report& request, uint8_t* reply,
                uint32_t replyLength);
  // The same with the busy-flag handshake around it.
  bool ExchangeClaimed(const CommandInfo& command, const Report& request, uint8_t* reply,
                       uint32_t replyLength);
  // A command whose request is the code alone and whose reply has a status byte.
  bool Simple(const CommandInfo& command);

  // Sends one report without reading a reply (block writes); the caller holds the busy flag.
  // The first report after a failed receive is preceded by a drain of the input left over.
  bool SendOnly(const CommandInfo& command, const Report& request);
  // Reads a reply of `replyLength` bytes and applies the command's check.
  bool ReadReply(const CommandInfo& command, uint8_t* reply, uint32_t replyLength);
  // Reads and drops input reports: the first read waits `firstWaitMs`, the next ones
  // kDrainQuietMs; at most kDrainMaxReports. Returns how many were dropped.
  uint32_t Drain(uint32_t firstWaitMs);

  const AdapterIdentity& Identity() const { return identity_; }
  void SetIdentity(const AdapterIdentity& identity) { identity_ = identity; }
  // Combined block commands from firmware major 2 on; three-step transfers before.
  bool CombinedBlocks() const { return identity_.firmwareMajor >= 2; }
  // Block writes may be sent while a routine runs (see OverlappedExchanges).
  bool WritesBesideRoutine() const { return CombinedBlocks() && identity_.writesBesideRoutine; }

  // Memory reads and writes may be sent ahead of their replies (see MemorySteps).
  bool MemoryRequestsAhead() const {
    return CombinedBlocks() && identity_.memoryRequestsAhead;
  }

  uint32_t RunningWord() const { return running_.load(); }
  void SetRunningWord(uint32_t value) { running_.store(value); }
  uint32_t ResultWord() const { return result_.load(); }
  void SetResultWord(uint32_t value) { result_.store(value); }
  void OrResultWord(uint32_t value) { result_.fetch_or(value); }

  // The last failed exchange (Failed() is false when none failed since ClearFailure).
  LinkFailure LastFailure() const;
  void ClearFailure();
  // Records a failure found above the send routine (a reply's own status byte, its content).
  void Fail(const CommandInfo& command, LinkStep step, std::string detail);

 private:
  // What a failed receive may have left in the input.
  enum class Leftover : uint8_t { kNone, kInFlight, kLateReply };

  void DrainLeftover();

  AdapterPort& port_;
  AdapterIdentity identity_;
  std::atomic<uint32_t> running_{0};
  std::atomic<uint32_t> result_{0};
  std::atomic<Leftover> leftover_{Leftover::kNone};
  mutable std::mutex failureMutex_;
  LinkFailure lastFailure_;
};

}  // namespace nvkit::nvprobe
