// The adapter as the command layer sees it: open by product identifier, move 64-byte reports,
// and the process-wide busy flag. The driver's port is NvxHidCtrlLib; tests script their own.
#pragma once

#include <cstdint>
#include <string>

namespace nvkit::nvprobe {

// Contract: every call blocks at most for its time-out (ReportIn) or for a bounded device
// operation; none throws. Callable from any thread; exchanges are kept apart by the busy flag.
class AdapterPort {
 public:
  virtual ~AdapterPort() = default;
  // Opens the first adapter with this product identifier (closing what was open); true if found.
  virtual bool Open(uint16_t productId) = 0;
  virtual void Close() = 0;
  // Why the last Open found no adapter it could use, when the system said more than "none
  // there" (a node without permission, another program holding it); "" otherwise.
  virtual std::string OpenFailure() const { return {}; }
  // Sends one output report; returns the bytes written including the report ID (65 for 64).
  virtual uint32_t ReportOut(const uint8_t* report, uint32_t length) = 0;
  // Reads `length` bytes of input reports; returns the bytes delivered (or a time-out code).
  virtual uint32_t ReportIn(uint8_t* buffer, uint32_t length, uint32_t timeoutMs) = 0;
  // Waits until the busy flag is clear and sets it, in one atomic step; false when another
  // exchange held it for longer than `timeoutMs`.
  virtual bool ClaimBusy(uint32_t timeoutMs) = 0;
  virtual void ReleaseBusy() = 0;
};

// Longest wait for another exchange to release the busy flag.
inline constexpr uint32_t kBusyClaimTimeoutMs = 10000;

// Holds the busy flag for its lifetime (when it could be claimed).
class BusyClaim {
 public:
  explicit BusyClaim(AdapterPort& port)
      : port_(port), claimed_(port_.ClaimBusy(kBusyClaimTimeoutMs)) {}
  ~BusyClaim() {
    if (claimed_) port_.ReleaseBusy();
  }
  BusyClaim(const BusyClaim&) = delete;
  BusyClaim& operator=(const BusyClaim&) = delete;
  bool Claimed() const { return claimed_; }

 private:
  AdapterPort& port_;
  bool claimed_;
};

}  // namespace nvkit::nvprobe
