// RTT through NVPROBE, the virtual HID bus with its USB timing model (one report per direction
// per 1 ms frame) and the simulated NV-Probe:
//  1. channel 0 throughput of a target filling its 1 KiB buffer as fast as it can (blocking
//     mode), beside plain 1 KiB memory reads of the same bytes and the protocol's frame minimum;
//  2. the latency from a write into the ring to the host's sink, the reader polling at its idle
//     rate;
//  3. `nvdebug rtt`'s CPU time (a child process) while it polls an idle target for 10 s.
#include <fmt/format.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "child_process.h"
#include "driver_on_simulator.h"
#include "ide/session_memory.h"
#include "image/image.h"
#include "nvkit/fixtures_paths.h"
#include "rtt/control_block_locator.h"
#include "rtt/rtt_channels.h"
#include "rtt/rtt_poller.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace host = nvkit::host;
namespace rtt = nvkit::host::rtt;
using nvkit::bench::SpawnProcess;
using nvkit::bench::StartSimulator;
using nvkit::bench::WaitForProcess;

// Worked number: 1,023 bytes over 19 frames of 1 ms each gives 1023 / 0.019 ≈ 53,842 bytes/s,
// about 52.6 KiB/s. This is the "frame minimum" row that RTT is compared against.
constexpr uint32_t kRam = 0x20000000;
constexpr double kFramesPerKiBRead = 19;  // combined block mode: 2 reports out, 17 in
constexpr auto kThroughputTime = std::chrono::seconds(3);
constexpr int kRuns = 3;
constexpr int kLatencySamples = 20;

// Flashes every segment of the image file and then restarts the target. It returns false if the
// file cannot be read or any segment fails to load. After a partial failure, the earlier segments
// stay in flash and the target is not restarted.
bool LoadProgram(nvkit::bench::DriverOnSimulator& simulator, const char* path) {
  const auto read = nvkit::image::ReadImageFile(path);
  if (!read.image) {
    fmt::print("cannot read {}\n", path);
    return false;
  }
  for (const auto& segment : read.image->segments) {
    if (!simulator.Target().LoadFlash(segment.address, segment.bytes)) return false;
  }
  simulator.Target().ResetAndRun();
  return true;
}

// Scans the default range for the control block every 10 ms for up to 5 s. An address whose block
// cannot be read yet counts as not found, and the scan repeats. Returns nullopt once the deadline
// passes.
std::optional<rtt::ControlBlock> WaitForBlock(host::MemoryPort& memory) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    if (const auto address = rtt::ScanForControlBlock(memory, rtt::ScanRange{})) {
      if (auto block = rtt::RttChannels::ReadControlBlock(memory, *address)) return block;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// The flood's numbered lines ("%08x\n" from 0), checked as they come: any byte lost or doubled
// breaks the count.
class FloodCheck {
 public:
  // Bytes may arrive split at any point, so an unfinished line is kept in line_ across calls. Only
  // a newline closes it.
  void Take(std::string_view bytes) {
    for (char c : bytes) {
      if (c != '\n') {
        line_ += c;
        continue;
      }
      // For example, "0000002a" passes only while next_ is 42. A line of the wrong length or
      // number sets broken_ for good. next_ advances either way, so later lines are still checked
      // against their own position.
      if (line_.size() != 8 || std::stoul(line_, nullptr, 16) != next_) broken_ = true;
      ++next_;
      line_.clear();
    }
  }
  bool Intact() const { return !broken_; }
  // Counts every newline seen, including lines that failed the check.
  uint32_t Lines() const { return next_; }

 private:
  std::string line_;
  uint32_t next_ = 0;
  bool broken_ = false;
};

// Figures from one timed run, where a "look" is one ReadUp call. The per-look report counts come
// from the bus counters of the probe's path.
struct RttMeasure {
  double bytesPerSecond = 0;
  double bytesPerLook = 0;
  double reportsOutPerLook = 0;
  double reportsInPerLook = 0;
};

// Calls ReadUp back to back for kThroughputTime, feeding channel 0's bytes to the check. The bus
// counters are sampled before and after, so the report deltas cover exactly these looks. A failed
// ReadUp ends the run with an all-zero measure.
RttMeasure RttRate(nvkit::bench::DriverOnSimulator& simulator, rtt::RttChannels& channels,
                   FloodCheck& check) {
  uint64_t bytes = 0;
  uint64_t looks = 0;
  const auto before = simulator.Bus().Counters(simulator.ProbePath());
  const auto start = Clock::now();
  while (Clock::now() - start < kThroughputTime) {
    const auto got = channels.ReadUp();
    if (!got) return {};
    check.Take(got->at(0));
    bytes += got->at(0).size();
    ++looks;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto after = simulator.Bus().Counters(simulator.ProbePath());
  // Averages a total over the number of looks. For example, 300 output reports over 100 looks
  // gives 3.0 reports per look.
  const auto perLook = [looks](uint64_t count) { return static_cast<double>(count) / looks; };
  return {static_cast<double>(bytes) / seconds, perLook(bytes),
          perLook(after.outputReports - before.outputReports),
          perLook(after.inputReports - before.inputReports)};
}

// The same bytes read as plain memory: one 1,023-byte read (what a full 1 KiB ring holds) at a
// time.
double MemoryReadRate(host::MemoryPort& memory, uint32_t buffer) {
  // A failed read makes the whole rate 0.
  std::vector<uint8_t> bytes(1023);
  constexpr int kReads = 64;
  const auto start = Clock::now();
  for (int i = 0; i < kReads; ++i) {
    if (!memory.Read(buffer, bytes)) return 0;
  }
  // Bytes per second over the 64 reads. For example, 64 × 1023 bytes in 1.2 s gives about 54,560
  // bytes/s.
  return kReads * 1023.0 / std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts a copy by one field and returns the whole element at index size/2, the middle one for an
// odd count. The other fields therefore come from the same run rather than each being its own
// median. The vector must not be empty.
template <typename T>
T Median(std::vector<T> values, double T::*field) {
  std::sort(values.begin(), values.end(),
            [field](const T& a, const T& b) { return a.*field < b.*field; });
  return values[values.size() / 2];
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Alternates an RTT run and a memory-read run kRuns times, sharing one FloodCheck across runs. Any
// bytes lost or doubled across the gaps between runs still break the line count.
void Throughput(nvkit::bench::DriverOnSimulator& simulator, host::MemoryPort& memory,
                const rtt::ControlBlock& block) {
  rtt::RttChannels channels(memory, block);
  FloodCheck check;
  std::vector<RttMeasure> rtt;
  std::vector<double> reads;
  for (int run = 0; run < kRuns; ++run) {
    rtt.push_back(RttRate(simulator, channels, check));
    // Reads the same buffer the RTT runs drain, so both rates cover the same memory.
    reads.push_back(MemoryReadRate(memory, block.up[0].buffer));
  }
  const RttMeasure median = Median(rtt, &RttMeasure::bytesPerSecond);
  const double readRate = Median(reads);
  // Uses 1,023 bytes because that is what one full ring read moves.
  const double frameLimit = 1023.0 / (kFramesPerKiBRead / 1000.0);
  fmt::print(
      "1. RTT channel 0, 1 KiB buffer, blocking target writing as fast as it can "
      "(median of {} runs of {} s):\n",
      kRuns, kThroughputTime.count());
  fmt::print(
      "   RTT            {:8.1f} KiB/s ({:.0f} bytes, {:.2f} reports out and {:.2f} in per "
      "look; {} lines, {})\n",
      median.bytesPerSecond / 1024, median.bytesPerLook, median.reportsOutPerLook,
      median.reportsInPerLook, check.Lines(),
      check.Intact() ? "none lost or doubled" : "BROKEN: bytes lost or doubled");
  fmt::print("   memory reads   {:8.1f} KiB/s (1,023-byte reads of the same buffer)\n",
             readRate / 1024);
  fmt::print("   frame minimum  {:8.1f} KiB/s ({} frames per 1 KiB read)\n", frameLimit / 1024,
             kFramesPerKiBRead);
  // Each exchange is serial, its request and each reply report a frame of their own: a look's
  // reports are its frames.
  const double lookFrames = median.reportsOutPerLook + median.reportsInPerLook;
  // Bytes per look divided by frames per look gives bytes per 1 ms frame; ×1000 turns that into
  // bytes per second. For example, 1023 bytes over 5 frames is 204.6 bytes/ms, about 199.8 KiB/s.
  fmt::print(
      "   look's frames  {:8.1f} KiB/s ({:.1f} frames per look: offsets, bytes, read offset)\n",
      median.bytesPerLook / lookFrames * 1000 / 1024, lookFrames);
  fmt::print("   ratio RTT / memory reads {:.2f}, RTT / frame minimum {:.2f} (target >= 0.90)\n",
             median.bytesPerSecond / readRate, median.bytesPerSecond / frameLimit);
  // Stops the flood, so the ring changes only through the latency test's own writes.
  simulator.Target().Halt();
}

// The reader idles (nothing written for a while), then a "target write" lands in the ring: the
// bytes, then the write offset, stored into the simulated RAM as the core would.
void Latency(nvkit::bench::DriverOnSimulator& simulator, host::MemoryPort& memory,
             const rtt::ControlBlock& block) {
  std::mutex mutex;
  std::condition_variable arrived;
  Clock::time_point seenAt;
  bool seen = false;
  rtt::PollerSettings settings;
  settings.blockAddress = block.address;
  // The sink ignores channel and bytes and only stamps the arrival time under the mutex. Reports
  // from the poller are printed.
  rtt::RttPoller poller(
      memory, settings,
      [&](std::size_t, std::string_view) {
        std::lock_guard lock(mutex);
        seenAt = Clock::now();
        seen = true;
        arrived.notify_all();
      },
      [](const std::string& reason) { fmt::print("poller: {}\n", reason); });
  // The poller runs on its own thread until Stop, while this thread plays the target.
  std::thread reader([&poller] { poller.Run(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // drain what the flood left
  const rtt::BufferDescriptor& up = block.up[0];
  std::vector<double> latencies;
  for (int i = 0; i < kLatencySamples; ++i) {
    // Sleeps of 300 to 448 ms in 37 ms steps spread the writes over different phases of the poll
    // interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + 37 * (i % 5)));
    uint8_t offsets[4] = {};
    simulator.Target().ReadMemory(up.address + rtt::kWriteOffsetAt, offsets);
    // The write offset is stored little-endian and assembled from its four bytes.
    const uint32_t write = offsets[0] | offsets[1] << 8 | offsets[2] << 16 | offsets[3] << 24;
    const uint8_t byte = 'x';
    // Wraps at the ring size. For example, offset 1023 in a 1024-byte ring becomes 0.
    const uint32_t next = (write + 1) % up.size;
    // Only the low two bytes of the new offset are taken from next; the upper two are stored as
    // zero.
    const uint8_t nextBytes[4] = {static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8), 0,
                                  0};
    {
      std::lock_guard lock(mutex);
      // Cleared before the write, so a callback from an earlier arrival cannot satisfy this
      // sample.
      seen = false;
    }
    simulator.Target().WriteMemory(up.buffer + write, std::span(&byte, 1));
    // Stamped after the byte but before the offset is published. The poller can see the byte only
    // once the offset moves, so the latency covers the offset write, the wait for a poll, and the
    // read.
    const auto writtenAt = Clock::now();
    simulator.Target().WriteMemory(up.address + rtt::kWriteOffsetAt, nextBytes);
    std::unique_lock lock(mutex);
    // The predicate guards against spurious wakeups. On a timeout, sampling ends and the samples
    // taken so far are still reported.
    if (!arrived.wait_for(lock, std::chrono::seconds(2), [&] { return seen; })) {
      fmt::print("2. a write was not seen within 2 s\n");
      break;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(seenAt - writtenAt).count());
  }
  // Stop must come before join, or Run would not return and join would block.
  poller.Stop();
  reader.join();
  if (latencies.empty()) return;
  // After sorting, index size/2 is the median and back() is the maximum.
  std::sort(latencies.begin(), latencies.end());
  const double idle = rtt::PollSchedule::kIdleInterval.count();
  fmt::print(
      "2. write-to-print latency at the idle rate ({} samples): median {:.1f} ms, max {:.1f} ms; "
      "idle interval {:.0f} ms, target <= 2 intervals = {:.0f} ms\n",
      latencies.size(), latencies[latencies.size() / 2], latencies.back(), idle, 2 * idle);
}

// Starts its own nvsim process with the RTT demo fixture, using files in a per-process temp
// folder. A first nvdebug call sets the fixture's pause word, and a second runs `rtt` for 10 s.
// That child's user and system CPU time is taken from its rusage.
void IdleCpu() {
  const std::string folder =
      std::filesystem::temp_directory_path() / fmt::format("rtt-bench-{}", ::getpid());
  std::filesystem::create_directories(folder);
  const std::string socket = folder + "/nvsim.sock";
  const pid_t simulator =
      StartSimulator(NVSIM_PATH, {"--usb-timing", "--load", NVKIT_FIXTURE_RTT_DEMO},
                     folder + "/nvsim.sock", folder + "/nvsim.txt");
  if (simulator < 0) {
    fmt::print("3. nvsim did not start\n");
    return;
  }
  const std::string project = folder + "/project.ini";
  // pauseLoops (the first RAM word) to its largest: the program then idles between lines.
  WaitForProcess(SpawnProcess({NVDEBUG_PATH, "--project", project, "--connect", "attach", "write",
                               "0x20000000", "ffffffff"},
                              folder + "/write.txt"),
                 nullptr);
  // Filled in by WaitForProcess for the rtt child only.
  rusage usage{};
  const auto start = Clock::now();
  const int status =
      WaitForProcess(SpawnProcess({NVDEBUG_PATH, "--project", project, "rtt", "--elf",
                                   NVKIT_FIXTURE_RTT_DEMO, "--duration", "10"},
                                  folder + "/rtt.txt"),
                     &usage);
  // Wall time spans the whole child, spawn and exit included, so the percentage is CPU over that
  // span.
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  // The simulator is terminated and reaped before its folder is removed.
  kill(simulator, SIGTERM);
  WaitForProcess(simulator);
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
  fmt::print(
      "3. nvdebug rtt polling an idle target for 10 s (exit {}): {:.3f} s CPU in {:.1f} s = "
      "{:.2f} % of one core (target <= 2 %; includes connect and disconnect)\n",
      status, cpu, wall, 100 * cpu / wall);
  std::filesystem::remove_all(folder);
}

}  // namespace

// Runs the three parts in order on one in-process simulator. Throughput halts the flood target, so
// Latency's hand-made ring writes are the only ones. IdleCpu uses a separate simulator process.
int main() {
  nvkit::bench::DriverOnSimulator simulator;
  nvkit::bench::SimulatorSetup setup;
  setup.name = "rtt-bench";
  if (!simulator.Connect(setup) || !LoadProgram(simulator, NVKIT_FIXTURE_RTT_FLOOD)) return 1;
  host::SessionMemory memory(simulator.Session());
  const auto block = WaitForBlock(memory);
  // Both tests need up channel 0.
  if (!block || block->up.empty()) {
    fmt::print("no RTT control block in the flood fixture\n");
    return 1;
  }
  Throughput(simulator, memory, *block);
  Latency(simulator, memory, *block);
  IdleCpu();
  return 0;
}
