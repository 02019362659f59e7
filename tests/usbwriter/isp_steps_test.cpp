/*
 * Checks ReportStep's log line: a failing status logs one line made of the status prefix, the
 * step's text and "Failed!!", and returns false, while RETURN_OK logs nothing and returns true.
 */
#include "usbwriter/protocol/isp_steps.h"

#include <gtest/gtest.h>

#include <vector>

namespace nvkit::usbwriter::protocol {
namespace {

TEST(ReportStep, FailureLogsPrefixStepAndFailed) {
  struct Case {
    int status;
    int step;
    const char* line;
  };
  // The lines for steps 13 and 11 keep two spaces before "Failed!!", so a change to the step
  // texts' spacing shows here; step 0 is "Dummy" with no code.
  const Case cases[] = {
      {RETURN_OUT_FAILED, 1, "Command Out :Get Firmware Version (0x01) Failed!!"},
      {RETURN_IN_FAILED, 23, "Command In :Enable Check Data (0x2A) Failed!!"},
      {RETURN_HEADER_FAILED, 13, "Command Header :Enter ISP Mode (0x20)  Failed!!"},
      {RETURN_SEQUENCE_FAILED, 0, "Command Sequence :Dummy Failed!!"},
      {RETURN_ACK_FAILED, 11, "Command Response :This FW Version. is not supported.  Failed!!"},
      {RETURN_BUSY, 19, "device busy: Get Check Sum (0x26) Failed!!"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    EXPECT_FALSE(ReportStep(c.status, c.step, [&log](const std::string& l) { log.push_back(l); }));
    EXPECT_EQ(log, std::vector<std::string>{c.line});
  }
}

TEST(ReportStep, SuccessLogsNothing) {
  std::vector<std::string> log;
  EXPECT_TRUE(ReportStep(RETURN_OK, 2, [&log](const std::string& l) { log.push_back(l); }));
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace nvkit::usbwriter::protocol
