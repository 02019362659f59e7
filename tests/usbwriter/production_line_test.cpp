// A production line against real databases: station processes, each with its own nvsim of four
// chips, program at once from one ledger (PostgreSQL, or one SQLite file), while stations are
// killed with SIGKILL mid-run and the database server restarts. Afterwards the chips' memories
// (read back from --isp-image-out) are compared with the ledger and the production log.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "platform/file_text.h"
#include "usbwriter/ledger/ledger_store.h"
#include "usbwriter/postgres_server.h"
#include "usbwriter/spawned_process.h"
#include "usbwriter/test_images.h"

namespace nvkit::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace ledger = usbwriter::ledger;

// The quickest chip to program of the simulated ones (about 3 s for four at once).
constexpr const char* kChip = "NVM33x";
constexpr int kChipsPerStation = 4;
constexpr std::size_t kValueAt = 0x100;
constexpr uint64_t kFirstValue = 0x1000;

// One usbwriter-cli run of one station: how it ended and where its chips' memories went.
struct StationRun {
  int station = 0;
  bool killed = false;
  std::optional<int> exitCode;
  std::string output;
  std::vector<std::string> chipFiles;  // by device index
  std::vector<std::string> serials;    // of the chips, by device index
};

// The value a chip holds at the rolling code's place; nothing for an unwritten place.
std::optional<uint64_t> ValueInChip(const std::string& file) {
  const auto bytes = platform::ReadWholeFile(file);
  if (!bytes || bytes->size() < kValueAt + 8) return std::nullopt;
  uint64_t value = 0;
  bool erased = true;
  for (std::size_t i = 0; i < 8; ++i) {
    const auto byte = static_cast<uint8_t>((*bytes)[kValueAt + i]);
    erased = erased && byte == 0xFF;
    value |= uint64_t{byte} << (8 * i);
  }
  if (erased) return std::nullopt;
  return value;
}

std::string ReadText(const std::string& path) {
  return platform::ReadWholeFile(path).value_or("");
}

class ProductionLine : public ::testing::Test {
 protected:
  ProductionLine() {
    image_ = WriteBin(folder_ + "/fw.bin", ImageFor(kChip, 0), 0x4000);
  }
  ~ProductionLine() override {
    if (!HasFailure()) std::filesystem::remove_all(folder_);
  }

  // A station's own copy of the settings (one folder per station, as on separate PCs), or the
  // one file all share.
  std::string Settings(const std::string& name) {
    const std::string folder = folder_ + "/" + name;
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/fw.INI";
    std::ofstream(path) << "[Rolling Code]\nAddress=0x" << std::hex << kValueAt
                        << "\nWord_Length=2\nCount=" << kFirstValue << "\nStep=1\n";
    return path;
  }

  // Runs `stations` stations of `runs` runs each; `midway` is called once half the runs ended.
  std::vector<StationRun> RunLine(int stations, int runs, const std::vector<std::string>& settings,
                                  const std::string& ledgerUrl,
                                  const std::function<void()>& midway);
  void CheckChipsAgainstLedger(const std::vector<StationRun>& runs, const std::string& url,
                               const std::string& series);

  std::string folder_ = MakeTempFolder("production-line");
  std::string image_;
  std::mt19937 random_{20261217};
};

struct Station {
  int index = 0;
  int runsDone = 0;
  enum class Phase { kIdle, kSimStarting, kProgramming, kSimStopping } phase = Phase::kIdle;
  SpawnedProcess sim;
  SpawnedProcess cli;
  std::string simLog;
  std::string socket;
  std::optional<Clock::time_point> killAt;
  Clock::time_point phaseSince;
  StationRun run;
};

std::vector<StationRun> ProductionLine::RunLine(int stations, int runs,
                                                const std::vector<std::string>& settings,
                                                const std::string& ledgerUrl,
                                                const std::function<void()>& midway) {
  std::vector<Station> line(static_cast<std::size_t>(stations));
  std::vector<StationRun> done;
  std::uniform_int_distribution<int> killChance(0, 4);
  // Within a station's run (a few hundred ms: the simulated chips take no time), so that kills
  // meet every phase of it.
  std::uniform_int_distribution<int> killAfterMs(5, 400);
  bool midwayDone = false;
  const auto deadline = Clock::now() + 280s;
  auto name = [&](const Station& s, const std::string& what) {
    return fmt::format("{}/s{}-r{:02d}-{}", folder_, s.index, s.runsDone, what);
  };
  for (int i = 0; i < stations; ++i) line[static_cast<std::size_t>(i)].index = i;
  while (static_cast<int>(done.size()) < stations * runs) {
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "the line did not finish in time; " << done.size() << " runs ended";
      break;
    }
    if (!midwayDone && static_cast<int>(done.size()) >= stations * runs / 2) {
      midwayDone = true;
      midway();
    }
    for (Station& s : line) {
      const std::string setting = settings[static_cast<std::size_t>(s.index) % settings.size()];
      switch (s.phase) {
        case Station::Phase::kIdle: {
          if (s.runsDone == runs) break;
          s.run = StationRun{};
          s.run.station = s.index;
          s.socket = name(s, "bus.sock");
          s.simLog = name(s, "nvsim.log");
          std::vector<std::string> argv = {NVSIM_PROGRAM, "--exit-with-parent", "--socket",
                                           s.socket};
          for (int c = 0; c < kChipsPerStation; ++c) {
            s.run.chipFiles.push_back(name(s, fmt::format("chip{}.bin", c)));
            s.run.serials.push_back(fmt::format("S{}R{:02d}C{}", s.index, s.runsDone, c));
            argv.insert(argv.end(), {"--device", std::string("isp:") + kChip, "--isp-serial",
                                     s.run.serials.back(), "--isp-image-out",
                                     s.run.chipFiles.back()});
          }
          EXPECT_TRUE(s.sim.Start(argv, s.simLog));
          s.phase = Station::Phase::kSimStarting;
          s.phaseSince = Clock::now();
          break;
        }
        case Station::Phase::kSimStarting:
          if (ReadText(s.simLog).find("NV_VHID_SOCKET=") == std::string::npos) {
            if (Clock::now() - s.phaseSince > 20s) {
              ADD_FAILURE() << "nvsim did not start: " << ReadText(s.simLog);
              return done;
            }
            break;
          }
          EXPECT_TRUE(s.cli.Start({USBWRITER_CLI, "program", "--chip", kChip, "--file", image_,
                                   "--rolling-code", setting, "--ledger", ledgerUrl, "--station",
                                   fmt::format("station-{}", s.index), "--parallel", "--yes"},
                                  name(s, "cli.log"), {"NV_VHID_SOCKET=" + s.socket}));
          s.killAt.reset();
          if (killChance(random_) == 0) s.killAt = Clock::now() + 1ms * killAfterMs(random_);
          s.phase = Station::Phase::kProgramming;
          s.phaseSince = Clock::now();
          break;
        case Station::Phase::kProgramming:
          if (s.cli.Running()) {
            if (s.killAt && Clock::now() >= *s.killAt) {
              s.cli.Signal(SIGKILL);
              s.run.killed = true;
              s.killAt.reset();
            }
            if (Clock::now() - s.phaseSince > 60s) s.cli.Signal(SIGKILL);
            break;
          }
          s.run.exitCode = s.cli.Wait(0ms);
          s.run.output = ReadText(name(s, "cli.log"));
          s.sim.Signal(SIGTERM);
          s.phase = Station::Phase::kSimStopping;
          break;
        case Station::Phase::kSimStopping:
          if (s.sim.Running()) break;
          done.push_back(s.run);
          ++s.runsDone;
          s.phase = Station::Phase::kIdle;
          break;
      }
    }
    std::this_thread::sleep_for(5ms);
  }
  return done;
}

void ProductionLine::CheckChipsAgainstLedger(const std::vector<StationRun>& runs,
                                             const std::string& url, const std::string& series) {
  // No value in two chips.
  std::map<uint64_t, std::string> chipOf;
  for (const StationRun& run : runs)
    for (const std::string& file : run.chipFiles)
      if (const auto value = ValueInChip(file)) {
        const auto [at, fresh] = chipOf.emplace(*value, file);
        EXPECT_TRUE(fresh) << fmt::format("{:016x} is in {} and in {}", *value, at->second, file);
      }
  ASSERT_FALSE(chipOf.empty()) << "no chip was programmed";

  auto store = ledger::LedgerStore::Open(url);
  // No chip holds a value the ledger did not reserve.
  std::set<uint64_t> handedOut;
  for (const ledger::ValueRecord& record : store->Values(series, false))
    handedOut.insert(std::stoull(record.value, nullptr, 16));
  for (const auto& [value, file] : chipOf)
    EXPECT_TRUE(handedOut.count(value)) << fmt::format("{} holds {:016x}, never reserved", file,
                                                       value);

  // Every confirmed row of the log matches the memory of the chip it names.
  std::map<std::string, std::string> chipFileOf;
  for (const StationRun& run : runs)
    for (std::size_t c = 0; c < run.serials.size(); ++c)
      chipFileOf[run.serials[c]] = run.chipFiles[c];
  int confirmed = 0;
  for (const ledger::RunRecord& row : store->Report({})) {
    if (!row.success) continue;
    ++confirmed;
    const auto file = chipFileOf.find(row.device.serial);
    ASSERT_NE(file, chipFileOf.end()) << "no chip " << row.device.serial;
    const auto value = ValueInChip(file->second);
    ASSERT_TRUE(value) << row.device.serial << " of " << row.station << " holds nothing";
    EXPECT_EQ(fmt::format("{:016x}", *value), row.rollingValue) << row.device.serial;
  }
  const auto killed = std::count_if(runs.begin(), runs.end(), [](auto& r) { return r.killed; });
  std::cout << fmt::format("{} runs, {} killed, {} chips hold a value, {} confirmed rows, {} "
                           "values handed out, {} pending\n",
                           runs.size(), killed, chipOf.size(), confirmed, handedOut.size(),
                           store->Values(series, true).size());
  EXPECT_GT(confirmed, 0);
}

TEST_F(ProductionLine, StationsOnOnePostgresServerNeverGiveAValueTwice) {
  PostgresServer server;
  ASSERT_TRUE(server.Start()) << server.Problem();
  std::vector<std::string> settings;
  for (int s = 0; s < 4; ++s) settings.push_back(Settings(fmt::format("station{}", s)));

  const auto runs = RunLine(4, 25, settings, server.Url(), [&] {
    EXPECT_TRUE(server.Restart()) << server.Problem();
  });

  const bool someFailedOnTheServer =
      std::any_of(runs.begin(), runs.end(), [](const StationRun& run) {
        return run.output.find("ledger unavailable: ") != std::string::npos;
      });
  // Whether a station was inside a transaction at the restart is up to timing (the ledger
  // reconnects once), so it is recorded, not required; what must hold is checked below.
  RecordProperty("restart_seen_by_a_station", someFailedOnTheServer ? "yes" : "no");
  CheckChipsAgainstLedger(runs, server.Url(), "fw.INI");
}

TEST_F(ProductionLine, ProcessesSharingOneSqliteFileNeverGiveAValueTwice) {
  const std::string settings = Settings("shared");
  const std::string url = "sqlite:" + settings + ".ledger.sqlite";

  const auto runs = RunLine(4, 25, {settings}, url, [] {});

  CheckChipsAgainstLedger(runs, url, "fw.INI");
}

// A server that is down: the run fails at once, saying so, and no chip is touched.
TEST_F(ProductionLine, ADownServerFailsBeforeAnythingIsProgrammed) {
  PostgresServer server;
  ASSERT_TRUE(server.Start()) << server.Problem();
  ASSERT_TRUE(server.Stop()) << server.Problem();
  const std::string settings = Settings("down");
  const std::string chipFile = folder_ + "/down-chip.bin";
  const std::string socket = folder_ + "/down.sock";
  SpawnedProcess sim;
  ASSERT_TRUE(sim.Start({NVSIM_PROGRAM, "--exit-with-parent", "--socket", socket, "--device",
                         std::string("isp:") + kChip, "--isp-image-out", chipFile},
                        folder_ + "/down-nvsim.log"));
  const auto started = Clock::now();
  while (ReadText(folder_ + "/down-nvsim.log").find("NV_VHID_SOCKET=") == std::string::npos &&
         Clock::now() - started < 20s)
    std::this_thread::sleep_for(10ms);
  SpawnedProcess cli;
  ASSERT_TRUE(cli.Start({USBWRITER_CLI, "program", "--chip", kChip, "--file", image_,
                         "--rolling-code", settings, "--ledger", server.Url(), "--yes"},
                        folder_ + "/down-cli.log", {"NV_VHID_SOCKET=" + socket}));

  EXPECT_EQ(cli.Wait(60s), 2);
  const std::string output = ReadText(folder_ + "/down-cli.log");
  EXPECT_NE(output.find("ledger unavailable: "), std::string::npos) << output;
  EXPECT_EQ(output.find("Erase"), std::string::npos) << output;
  sim.Signal(SIGTERM);
  ASSERT_EQ(sim.Wait(20s), 0);
  const auto memory = platform::ReadWholeFile(chipFile);
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->substr(0, 0x4000), std::string(0x4000, '\xFF')) << "the chip was touched";
}

}  // namespace
}  // namespace nvkit::test
