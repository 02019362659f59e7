// An adapter port that plays a script: every output report is recorded, every input request is
// answered from a queue of replies. Leftover replies fail the test. Stray reports (a late reply,
// input an earlier session left) come before any scripted reply, to whichever read comes next;
// a read that waits less than the reply time-out (a drain) sees only those.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "link/adapter_link.h"
#include "link/report.h"

namespace nvkit::nvprobe::testing {

class ScriptedPort final : public AdapterPort {
 public:
  ~ScriptedPort() override {
    EXPECT_TRUE(replies_.empty()) << replies_.size() << " scripted replies were not read";
    EXPECT_EQ(busyDepth_.load(), 0) << "busy flag left set";
  }

  // Products that open, in any order of asking.
  std::vector<uint16_t> present;
  std::vector<uint16_t> openAttempts;
  int closeCount = 0;
  // Output reports after this many are refused (0 bytes written).
  std::size_t acceptOutputs = SIZE_MAX;
  bool busyHeldDuringEveryTransfer = true;

  // A reply: the bytes to deliver (the request length decides how many are copied).
  void Reply(std::vector<uint8_t> bytes) { replies_.push_back(std::move(bytes)); }
  // A 64-byte reply whose first byte is `status`.
  void ReplyStatus(uint8_t status) {
    std::vector<uint8_t> bytes(kReportSize, 0);
    bytes[0] = status;
    Reply(bytes);
  }
  // No reply: the read times out.
  void ReplyTimeout() { replies_.push_back({}); }
  // A report waiting in the input before the next read.
  void Stray(std::vector<uint8_t> bytes) { strays_.push_back(std::move(bytes)); }
  std::size_t StraysLeft() const { return strays_.size(); }

  // ClaimBusy fails as if another exchange held the flag.
  bool refuseClaims = false;
  // What OpenFailure reports.
  std::string openFailure;

  const std::vector<Report>& Sent() const { return sent_; }
  std::vector<uint32_t> ReadLengths() const { return readLengths_; }
  int Claims() const { return claims_; }

  bool Open(uint16_t productId) override {
    openAttempts.push_back(productId);
    for (uint16_t p : present) {
      if (p == productId) return true;
    }
    return false;
  }
  void Close() override { ++closeCount; }
  std::string OpenFailure() const override { return openFailure; }
  uint32_t ReportOut(const uint8_t* report, uint32_t length) override {
    std::lock_guard lock(mutex_);
    Report copy{};
    std::copy(report, report + std::min<uint32_t>(length, kReportSize), copy.begin());
    sent_.push_back(copy);
    if (busyDepth_ == 0) busyHeldDuringEveryTransfer = false;
    return sent_.size() <= acceptOutputs ? kReportSize + 1 : 0;
  }
  uint32_t ReportIn(uint8_t* buffer, uint32_t length, uint32_t timeoutMs) override {
    std::lock_guard lock(mutex_);
    if (!strays_.empty()) {
      std::vector<uint8_t> stray = std::move(strays_.front());
      strays_.pop_front();
      const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(stray.size()));
      std::copy(stray.begin(), stray.begin() + n, buffer);
      return n;
    }
    if (timeoutMs < kReplyTimeoutMs) return kReportInTimedOut;
    readLengths_.push_back(length);
    if (replies_.empty()) {
      ADD_FAILURE() << "unscripted read of " << length << " bytes";
      return 0;
    }
    std::vector<uint8_t> reply = std::move(replies_.front());
    replies_.pop_front();
    if (reply.empty()) return kReportInTimedOut;
    const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(reply.size()));
    std::copy(reply.begin(), reply.begin() + n, buffer);
    return n;
  }
  bool ClaimBusy(uint32_t) override {
    if (refuseClaims) return false;
    ++claims_;
    ++busyDepth_;
    return true;
  }
  void ReleaseBusy() override { --busyDepth_; }

 private:
  std::mutex mutex_;
  std::vector<Report> sent_;
  std::vector<uint32_t> readLengths_;
  std::deque<std::vector<uint8_t>> replies_;
  std::deque<std::vector<uint8_t>> strays_;
  std::atomic<int> claims_{0};
  std::atomic<int> busyDepth_{0};
};

}  // namespace nvkit::nvprobe::testing
