// Garbage in: the firmware model takes any report, of any length and content, without crashing,
// and every reply it sends is one whole input report.
#include <gtest/gtest.h>

#include <random>

#include "sim/probe/cortexm_probe.h"

namespace nvkit::sim::testing {
namespace {

class CapturingSink : public InputReportSink {
 public:
  void Send(std::span<const uint8_t> report) override { lengths.push_back(report.size()); }
  std::vector<size_t> lengths;
};

TEST(ProbeRobustness, RandomReportsNeverCrashAndRepliesAreWholeReports) {
  std::string error;
  std::shared_ptr<CortexMTarget> target = CortexMTarget::Create(CortexMConfig{}, error);
  ASSERT_TRUE(target) << error;
  ProbeConfig config;
  config.runCommandLimit = std::chrono::milliseconds(5);
  CortexMProbe probe(config, target);
  CapturingSink sink;
  probe.Attach(sink);

  // Known codes with random arguments, so the handlers see garbage, not just the dispatcher.
  const uint16_t codes[] = {0x0001, 0x0005, 0x0006, 0x000A, 0x000D, 0x8002, 0x8003, 0x8004,
                            0x8005, 0x8006, 0x8008, 0x800A, 0x800B, 0x800C, 0x800F, 0x8010};
  std::mt19937 random(20261216);
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> report(random() % 80);
    for (uint8_t& byte : report) byte = static_cast<uint8_t>(random());
    if (report.size() >= 3 && random() % 4 != 0) {
      const uint16_t code = codes[random() % std::size(codes)];
      report[0] = 0;
      report[1] = static_cast<uint8_t>(code);
      report[2] = static_cast<uint8_t>(code >> 8);
    }
    probe.OnOutputReport(report);
    if (i % 500 == 0) probe.Reset();
  }
  target->Halt();
  EXPECT_FALSE(sink.lengths.empty());
  for (size_t length : sink.lengths) ASSERT_EQ(length, 65u);
}

}  // namespace
}  // namespace nvkit::sim::testing
