// Trace set-up through nvdebug against nvsim: the values the connect writes into the TPIU, ITM and
// DWT, read back from the units; the refusal without trace units.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>

#include "nvdebug_run.h"
#include "sim/cortexm/debug_registers.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

using namespace sim::armv6m;

// The bits of DWT_CTRL a debugger sets; the others tell what the unit has.
constexpr uint32_t kDwtCtrlSettable = 0x00FFFFFF;

struct TraceCase {
  const char* name;
  std::string options;
  uint32_t portSize, prescaler, protocol, formatter;  // TPIU
  uint32_t traceControl, traceEnable, privilege;      // ITM
  uint32_t dwtControl;
};

// Every register the set-up writes, as "read ADDR 4" lines of a session script.
struct ReadBack {
  uint32_t address;
  uint32_t TraceCase::*expected;
  uint32_t mask;
};
const ReadBack kReadBacks[] = {
    {kTpiuBase + tpiu::kCspsr, &TraceCase::portSize, 0xFFFFFFFF},
    {kTpiuBase + tpiu::kAcpr, &TraceCase::prescaler, 0xFFFFFFFF},
    {kTpiuBase + tpiu::kSppr, &TraceCase::protocol, 0xFFFFFFFF},
    {kTpiuBase + tpiu::kFfcr, &TraceCase::formatter, 0xFFFFFFFF},
    {kItmBase + itm::kTcr, &TraceCase::traceControl, 0xFFFFFFFF},
    {kItmBase + itm::kTer, &TraceCase::traceEnable, 0xFFFFFFFF},
    {kItmBase + itm::kTpr, &TraceCase::privilege, 0xFFFFFFFF},
    {kDwtBase + dwt::kCtrl, &TraceCase::dwtControl, kDwtCtrlSettable},
};

// The words of a session's "read ADDR 4" dumps by address.
std::map<uint32_t, uint32_t> DumpedWords(const std::string& out) {
  std::map<uint32_t, uint32_t> words;
  const std::regex line("([0-9A-F]{8}): ([0-9a-f]{2}) ([0-9a-f]{2}) ([0-9a-f]{2}) ([0-9a-f]{2})");
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
    uint32_t word = 0;
    for (int i = 5; i >= 2; --i) word = word << 8 | std::stoul((*it)[i].str(), nullptr, 16);
    words[static_cast<uint32_t>(std::stoul((*it)[1].str(), nullptr, 16))] = word;
  }
  return words;
}

class TraceSetupCli : public ::testing::Test {
 protected:
  RunResult Session(const std::string& options, const std::string& script) {
    const std::string path = folder.Path() + "/script.txt";
    std::ofstream(path) << script;
    return RunNvdebug(folder, {"--project", folder.Path() + "/project.ini", "--options", options,
                               "session", "--script", path});
  }

  TempFolder folder;
};

TEST_F(TraceSetupCli, ConnectWritesTheTraceSettingsIntoTheUnits) {
  SimulatorProcess simulator{{"--trace-units"}};
  // One simulator for all: each case writes values the one before did not, so every register
  // read back shows a write of this case.
  const TraceCase cases[] = {
      // The default settings with trace on: exception trace, SWO UART at prescaler 8.
      {"defaults", "-TO19", 1, 0x7, 2, 0, 0x1000D, 0xFFFFFFFF, 0x8, 0x1061F},
      // Every trace and counter enable, continuous formatting, a 4-bit synchronous port, the
      // largest prescalers, a core clock from 64 MiHz up.
      {"everything on", "-TO6133 -TC72000000 -TP04 -TDS9FFF -TDT3 -TDC5 -TIEF -TIP1", 4, 0x1FFF, 0,
       2, 0x1030D, 0xF, 0x1, 0x7F180B},
      // CPI counter only, PC sampling base 1024, Manchester on 2 bits, a core clock from 256 MiHz.
      {"fast clock", "-TO33 -TC300000000 -TP12 -TDS0 -TDT1 -TDC10 -TIE0 -TIP0", 2, 0, 1, 0, 0x1010D,
       0, 0, 0x20E01},
  };
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script;
    for (const ReadBack& r : kReadBacks) script += fmt::format("read 0x{:08X} 4\n", r.address);
    const RunResult run = Session(c.options, script + "quit\n");
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const auto words = DumpedWords(run.out);
    for (const ReadBack& r : kReadBacks) {
      ASSERT_EQ(words.count(r.address), 1u) << fmt::format("0x{:08X}\n", r.address) << run.out;
      EXPECT_EQ(words.at(r.address) & r.mask, c.*r.expected)
          << fmt::format("register at 0x{:08X}", r.address);
    }
  }
}

TEST_F(TraceSetupCli, WithoutTraceUnitsTheConnectFailsWithNoTraceHardware) {
  SimulatorProcess simulator;
  const RunResult refused = Session("-TO19", "quit\n");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("Trace HW not present"), std::string::npos) << refused.err;
  // Trace off, the same target connects.
  const RunResult plain = Session("-TO18", "quit\n");
  EXPECT_EQ(plain.status, 0) << plain.err;
}

}  // namespace
}  // namespace nvkit::e2e
