// An adapter port that plays a script: every output report is recorded, every input request is
// answered from a queue of replies. Leftover replies fail the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "link/adapter_port.h"
#include "link/report.h"

namespace nvkit::nvprobe::testing {

class ScriptedPort final : public AdapterPort {
 public:
  ~ScriptedPort() override {
    EXPECT_TRUE(replies_.empty()) << replies_.size() << " scripted replies were not read";
    EXPECT_EQ(busyDepth_, 0) << "busy flag left set";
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
  uint32_t ReportOut(const uint8_t* report, uint32_t length) override {
    std::lock_guard lock(mutex_);
    Report copy{};
    std::copy(report, report + std::min<uint32_t>(length, kReportSize), copy.begin());
    sent_.push_back(copy);
    if (busyDepth_ == 0) busyHeldDuringEveryTransfer = false;
    return sent_.size() <= acceptOutputs ? kReportSize + 1 : 0;
  }
  uint32_t ReportIn(uint8_t* buffer, uint32_t length, uint32_t) override {
    std::lock_guard lock(mutex_);
    readLengths_.push_back(length);
    if (replies_.empty()) {
      ADD_FAILURE() << "unscripted read of " << length << " bytes";
      return 0;
    }
    std::vector<uint8_t> reply = std::move(replies_.front());
    replies_.pop_front();
    if (reply.empty()) return 0xFFFE;
    const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(reply.size()));
    std::copy(reply.begin(), reply.begin() + n, buffer);
    return n;
  }
  bool ClaimBusy(uint32_t) override {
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
  int claims_ = 0;
  int busyDepth_ = 0;
};

}  // namespace nvkit::nvprobe::testing
