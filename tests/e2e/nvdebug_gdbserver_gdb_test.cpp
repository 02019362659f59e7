// gdb-multiarch in batch mode against `nvdebug gdbserver` on nvsim: load the firmware into
// flash, break, continue, read registers and RAM, step, watch, reset and detach. Each step's
// output is compared with what the simulator holds: its flash image, the firmware's symbols and
// the values its loop leaves in RAM, and what a later client finds.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "elf_file.h"
#include "gdbserver_process.h"
#include "nvkit/fixtures_paths.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

constexpr std::size_t kFlashSize = 128 * 1024;
constexpr uint32_t kRamStart = 0x20000000;
constexpr const char* kMarker = "@@";
// Bounds a GDB that waits on a server that went quiet; far above any run here.
constexpr const char* kGdbTimeoutSeconds = "240";

// GDB's output cut at the "@@name" lines the script echoes before each step.
std::map<std::string, std::string> Sections(const std::string& out) {
  std::map<std::string, std::string> sections;
  std::string name = "start";
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? end : end - at);
    if (line.starts_with(kMarker)) {
      name = line.substr(2);
    } else {
      sections[name] += line + "\n";
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return sections;
}

std::optional<uint32_t> HexAfter(const std::string& text, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) return std::nullopt;
  return static_cast<uint32_t>(std::stoul(match[1].str(), nullptr, 16));
}

// The words of an x/NNxw dump, in address order.
std::vector<uint32_t> DumpedWords(const std::string& dump) {
  std::vector<uint32_t> words;
  const std::regex line("0x[0-9a-f]+(?: <[^>]*>)?:((?:[ \\t]+0x[0-9a-f]{8})+)");
  for (auto it = std::sregex_iterator(dump.begin(), dump.end(), line); it != std::sregex_iterator();
       ++it) {
    std::istringstream values((*it)[1].str());
    for (std::string word; values >> word;) {
      words.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
    }
  }
  return words;
}

// "pc             0x7c                0x7c <MarkProgress>" -> 0x7C
std::optional<uint32_t> RegisterIn(const std::string& text, const std::string& name) {
  return HexAfter(text, "(?:^|\n)" + name + " +0x([0-9a-f]+)");
}

class GdbOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto elf = test::ReadElfFile(NVKIT_FIXTURE_FIRMWARE_ELF);
    ASSERT_TRUE(elf);
    elf_ = *elf;
    simulator_ = std::make_unique<SimulatorProcess>(
        std::vector<std::string>{"--flash-image-out", FlashImagePath()});
    ASSERT_TRUE(simulator_->Running());
    server_ = std::make_unique<GdbServerProcess>(folder_);
    ASSERT_NE(server_->Port(), 0);
  }

  // Runs GDB on the firmware with the script's lines after connecting; its output.
  RunResult Gdb(const std::vector<std::string>& lines, const std::string& tag) {
    const std::string script = folder_.Path() + "/script" + tag + ".gdb";
    std::ofstream file(script);
    file << "set confirm off\nset pagination off\nset width 0\nset remotetimeout 60\n"
         << fmt::format("target extended-remote 127.0.0.1:{}\n", server_->Port());
    for (const std::string& line : lines) file << line << "\n";
    file.close();
    // Monitor output goes to GDB's standard error; one stream keeps the order.
    const std::string command =
        fmt::format("exec timeout {} gdb-multiarch -nx -batch -x {} {} 2>&1", kGdbTimeoutSeconds,
                    script, NVKIT_FIXTURE_FIRMWARE_ELF);
    return FinishNvdebug(StartProgram(folder_, "sh", {"-c", command}, tag));
  }

  std::string FlashImagePath() const { return folder_.Path() + "/flash.bin"; }
  uint32_t Symbol(const std::string& name) const { return elf_.symbols.at(name) & ~1u; }
  uint32_t VectorWord(std::size_t index) const {
    const auto bytes = elf_.BytesAt(0, 8);
    return elf_.Word(*bytes, index * 4);
  }

  TempFolder folder_;
  test::ElfFile elf_;
  std::unique_ptr<SimulatorProcess> simulator_;
  std::unique_ptr<GdbServerProcess> server_;
};

TEST_F(GdbOnServer, LoadBreakInspectStepWatchResetDetach) {
  const RunResult gdb = Gdb(
      {
          "echo @@load\\n",
          "load",
          "echo @@flashinfo\\n",
          "monitor flash-info",
          "echo @@break\\n",
          "break MarkProgress",
          "continue",
          "echo @@registers\\n",
          "info registers",
          "echo @@ram\\n",
          "x/16xw 0x20000000",
          "echo @@stepi\\n",
          "stepi",
          "info registers pc sp xpsr msp psp primask control",
          "echo @@reread\\n",
          "maint flush register-cache",
          "info registers pc sp xpsr msp psp primask control",
          "echo @@watch\\n",
          "watch lastMarked",
          "continue",
          "print/x lastMarked",
          "echo @@reset\\n",
          "monitor reset",
          "maint flush register-cache",
          "info registers pc sp",
          "echo @@detach\\n",
          "detach",
      },
      "-main");
  ASSERT_EQ(gdb.status, 0) << gdb.out << gdb.err;
  auto sections = Sections(gdb.out);

  // load: GDB's flash requests went through the driver's download into the simulator's flash.
  EXPECT_NE(sections["load"].find("Loading section .text"), std::string::npos) << gdb.out;
  EXPECT_NE(sections["load"].find("Transfer rate:"), std::string::npos) << gdb.out;
  EXPECT_NE(sections["flashinfo"].find("Flash 0x00000000-0x0001FFFF: 128 sectors of 1024 bytes"),
            std::string::npos)
      << sections["flashinfo"];

  // break and continue: the stop is at the address GDB placed the breakpoint, inside
  // MarkProgress, on its first call (value 256).
  const std::string& broke = sections["break"];
  const auto breakAddress = HexAfter(broke, "Breakpoint 1 at 0x([0-9a-f]+)");
  ASSERT_TRUE(breakAddress) << broke;
  EXPECT_GE(*breakAddress, Symbol("MarkProgress"));
  EXPECT_LT(*breakAddress, Symbol("MarkProgress") + elf_.symbolSizes.at("MarkProgress"));
  EXPECT_NE(broke.find("Breakpoint 1, MarkProgress (value=256)"), std::string::npos) << broke;

  // info registers: the PC at the breakpoint, the argument in r0, the stack in RAM below the
  // vector table's initial SP.
  const std::string& registers = sections["registers"];
  EXPECT_EQ(RegisterIn(registers, "pc"), breakAddress) << registers;
  EXPECT_EQ(RegisterIn(registers, "r0"), 0x100u) << registers;
  const auto sp = RegisterIn(registers, "sp");
  ASSERT_TRUE(sp) << registers;
  EXPECT_LT(*sp, VectorWord(0));
  EXPECT_GE(*sp, VectorWord(0) - 0x100);
  EXPECT_EQ(RegisterIn(registers, "msp"), sp) << "SP is MSP in thread mode after reset";
  EXPECT_TRUE(RegisterIn(registers, "xpsr")) << registers;

  // x/16xw: the initialised pattern and the counters of the first call, as the loop leaves them.
  const std::vector<uint32_t> words = DumpedWords(sections["ram"]);
  ASSERT_EQ(words.size(), 16u) << sections["ram"];
  const auto wordOf = [&](const char* name) { return words.at((Symbol(name) - kRamStart) / 4); };
  EXPECT_EQ(Symbol("pattern"), kRamStart);
  EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 4),
            (std::vector<uint32_t>{0x11111111, 0x22222222, 0x33333333, 0x44444444}));
  EXPECT_EQ(wordOf("loopCounter"), 0x100u);
  EXPECT_EQ(wordOf("lastMarked"), 0u) << "MarkProgress has not stored yet";

  // stepi: one instruction further, still in MarkProgress.
  const auto stepped = RegisterIn(sections["stepi"], "pc");
  ASSERT_TRUE(stepped) << sections["stepi"];
  EXPECT_GT(*stepped, *breakAddress);
  EXPECT_LE(*stepped, *breakAddress + 4);
  // The registers the stop reply carried are those a fresh read finds.
  for (const char* name : {"pc", "sp", "xpsr", "msp", "psp", "primask", "control"}) {
    EXPECT_EQ(RegisterIn(sections["stepi"], name), RegisterIn(sections["reread"], name))
        << name << "\n"
        << sections["stepi"] << sections["reread"];
  }

  // watch: the write of the first call stops the target; GDB sees the value it wrote.
  const std::string& watch = sections["watch"];
  EXPECT_NE(watch.find("Hardware watchpoint 2: lastMarked"), std::string::npos) << watch;
  EXPECT_NE(watch.find("Old value = 0"), std::string::npos) << watch;
  EXPECT_NE(watch.find("New value = 256"), std::string::npos) << watch;
  EXPECT_NE(watch.find("$1 = 0x100"), std::string::npos) << watch;

  // monitor reset: halted at the reset vector with the initial stack pointer.
  const std::string& reset = sections["reset"];
  const uint32_t resetVector = VectorWord(1) & ~1u;
  EXPECT_NE(reset.find(fmt::format("Target reset and halted at 0x{:08X}.", resetVector)),
            std::string::npos)
      << reset;
  EXPECT_EQ(RegisterIn(reset, "pc"), resetVector) << reset;
  EXPECT_EQ(RegisterIn(reset, "sp"), VectorWord(0)) << reset;

  EXPECT_NE(sections["detach"].find("detached"), std::string::npos) << sections["detach"];

  // The detached target ran from the reset on; the next client halts it and finds the loop
  // counting.
  const RunResult later =
      Gdb({"echo @@count\\n", "print loopCounter > 0", "print/x $pc"}, "-later");
  ASSERT_EQ(later.status, 0) << later.out << later.err;
  EXPECT_NE(Sections(later.out)["count"].find("$1 = 1"), std::string::npos) << later.out;

  // The simulator's flash holds the firmware byte for byte, the rest erased.
  const RunResult server = server_->Stop();
  EXPECT_EQ(server.status, 0) << server.err;
  simulator_.reset();
  std::string expected = ReadFile(NVKIT_FIXTURE_FIRMWARE_BIN);
  expected.resize(kFlashSize, '\xFF');
  EXPECT_EQ(ReadFile(FlashImagePath()), expected);
}

// What GDB does as routine (reading unmapped space, unwinding from the reset vector) gets plain
// error replies and leaves the server's log quiet; an unknown monitor command is answered with
// the list of commands.
TEST_F(GdbOnServer, RoutineProbesAreQuietAndUnknownMonitorCommandsListTheCommands) {
  // An error ends GDB's script: one GDB each.
  const RunResult backtrace = Gdb({"bt"}, "-bt");
  EXPECT_NE(backtrace.out.find("#0  "), std::string::npos) << backtrace.out;
  const RunResult unmapped = Gdb({"x/4xw 0x90000000"}, "-unmapped");
  EXPECT_NE(unmapped.out.find("Cannot access memory at address 0x90000000"), std::string::npos)
      << unmapped.out;
  const RunResult monitor = Gdb({"monitor frobnicate"}, "-monitor");
  EXPECT_NE(monitor.out.find("Unknown monitor command 'frobnicate'. The commands are:"),
            std::string::npos)
      << monitor.out;
  EXPECT_NE(monitor.out.find("monitor flash-info"), std::string::npos) << monitor.out;
  const RunResult server = server_->Stop();
  EXPECT_EQ(server.status, 0) << server.err;
  EXPECT_EQ(server.out.find("0x90000000"), std::string::npos) << server.out;
  EXPECT_EQ(server.out.find("Error"), std::string::npos) << server.out;
  EXPECT_EQ(server.err, "") << "the routine probes are no failures";
}

}  // namespace
}  // namespace nvkit::e2e
