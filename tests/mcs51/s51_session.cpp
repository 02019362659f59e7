/*
 * Runs one S51Run both on the s51 simulator and on our core, giving one MachineState per
 * checkpoint from each. RunS51 writes the script from BuildScript to a temporary file, runs s51
 * through popen and parses its output. In that output, each checkpoint's PC, idata dump and SFR
 * dump follow a numbered marker printed with `expr`, and the xdata dumps come once, after all
 * checkpoints. PrepareCore loads the HEX file and then `code` into our core; RunOurCore steps the
 * core to the same counts, and XdataLinesWritten runs it to the last checkpoint to choose which
 * xdata lines to dump.
 */
#include "tests/mcs51/s51_session.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "image/image.h"

namespace nvkit::test {

namespace {

// Markers lie above 0xFFFF, so a marker line can never equal a PC printed by `expr PC`; marker i
// is kMarkerBase + i.
constexpr unsigned kMarkerBase = 7000000;  // `expr` results that mark each state in the output

void AppendSetMemory(std::string& script, std::string_view space, unsigned address,
                     std::span<const uint8_t> bytes) {
  // Bytes go 32 per `set memory` command, so the 256 idata bytes become eight commands at 0x0,
  // 0x20, ... 0xE0.
  constexpr size_t kPerCommand = 32;
  for (size_t at = 0; at < bytes.size(); at += kPerCommand) {
    script += fmt::format("set memory {} 0x{:X}", space, address + at);
    for (size_t i = at; i < bytes.size() && i < at + kPerCommand; ++i)
      script += fmt::format(" 0x{:02X}", bytes[i]);
    script += '\n';
  }
}

std::string BuildScript(const S51Run& run) {
  // SP wrapping past 0xFF is what the hardware does, not an error that stops the run.
  std::string script = "set error stack off\nfill xram 0 0xffff 0\n";
  if (!run.hexFile.empty()) script += fmt::format("file \"{}\"\n", run.hexFile.string());
  AppendSetMemory(script, "iram", 0, run.idata);
  // `code` is written after the file, so it overrides the HEX image where they overlap, in the
  // same order PrepareCore uses.
  AppendSetMemory(script, "rom", run.codeAddress, run.code);
  uint32_t done = 0;
  for (size_t i = 0; i < run.checkpoints.size(); ++i) {
    // `step` takes the count since the previous checkpoint: checkpoints {3, 10} give `step 3` then
    // `step 7`, and a repeated count adds no step.
    if (run.checkpoints[i] > done) script += fmt::format("step {}\n", run.checkpoints[i] - done);
    done = run.checkpoints[i];
    // ReadState expects this order after the marker: the PC value, then 16 idata dump lines, then
    // 8 SFR dump lines.
    script += fmt::format("expr {}\nexpr PC\n", kMarkerBase + i);
    script += "dump /h iram 0 0xff 16\ndump /h sfr 0x80 0xff 16\n";
  }
  // xdata is dumped only once, after the last checkpoint, which matches RunOurCore capturing it
  // only in the last state.
  for (uint16_t line : run.xdataLines)
    script += fmt::format("dump /h xram 0x{:X} 0x{:X} 16\n", line, line + 15);
  script += "quit\n";
  return script;
}

std::filesystem::path TempPath(std::string_view suffix) {
  // The process id together with the counter keeps file names apart across threads and across test
  // processes running at once.
  static std::atomic<unsigned> counter{0};
  return std::filesystem::temp_directory_path() /
         fmt::format("nvkit-s51-{}-{}{}", ::getpid(), counter++, suffix);
}

std::optional<std::string> RunProcess(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  // A nonzero exit status, including the shell not finding s51, gives nullopt just as a failed
  // popen does.
  if (::pclose(pipe) != 0) return std::nullopt;
  return output;
}

// Reads the next `lines` dump lines ("0xADDR b0 b1 ... b15 text") into `out` at their address
// minus `base`.
bool ReadDump(std::istringstream& in, unsigned base, unsigned lines, std::span<uint8_t> out) {
  std::string line;
  for (unsigned read = 0; read < lines;) {
    if (!std::getline(in, line)) return false;
    // Output lines that do not start with 0x are skipped and do not count toward `lines`.
    if (line.rfind("0x", 0) != 0) continue;
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    const unsigned address = static_cast<unsigned>(std::stoul(word, nullptr, 16));
    for (unsigned i = 0; i < 16; ++i) {
      if (!(fields >> word)) return false;
      // Each byte goes to address - base + i; the SFR line at 0x90 with base 0x80 fills
      // out[0x10..0x1F]. An index past `out` fails the read instead of writing.
      const size_t at = address - base + i;
      if (at >= out.size()) return false;
      out[at] = static_cast<uint8_t>(std::stoul(word, nullptr, 16));
    }
    ++read;
  }
  return true;
}

bool SkipToLine(std::istringstream& in, const std::string& wanted) {
  std::string line;
  while (std::getline(in, line))
    if (line == wanted) return true;
  return false;
}

bool IsNumber(const std::string& line) {
  return !line.empty() && std::all_of(line.begin(), line.end(), ::isdigit);
}

// After the marker: the echoed `expr PC`, its value, then the two dumps.
bool ReadState(std::istringstream& in, MachineState& state) {
  std::string line;
  // Skips every line until one made only of digits, which is the decimal PC value.
  while (std::getline(in, line) && !IsNumber(line)) {
  }
  if (!IsNumber(line)) return false;
  state.pc = static_cast<uint16_t>(std::stoul(line));
  // idata is 16 dump lines of 16 bytes; the SFRs are 8 lines from 0x80.
  return ReadDump(in, 0, 16, state.idata) && ReadDump(in, 0x80, 8, state.sfr);
}

}  // namespace

std::optional<std::vector<MachineState>> RunS51(const S51Run& run, std::string& error) {
  const std::filesystem::path scriptPath = TempPath(".cmd");
  // The stream is a temporary, so the file is flushed and closed before s51 reads it.
  std::ofstream(scriptPath) << BuildScript(run);
  // Commands from a file (-C) are not echoed into the output, unlike those from standard input.
  const auto output =
      RunProcess(fmt::format("s51 -t 8052 -b -q -C '{}' < /dev/null 2>&1", scriptPath.string()));
  // The script is removed whether or not s51 ran.
  std::filesystem::remove(scriptPath);
  if (!output) {
    error = "s51 could not be run (Debian package sdcc-ucsim)";
    return std::nullopt;
  }
  std::istringstream in(*output);
  std::vector<MachineState> states(run.checkpoints.size());
  for (size_t i = 0; i < states.size(); ++i) {
    // Markers are searched forward through a single stream, so state i can be found only after
    // state i - 1.
    if (!SkipToLine(in, std::to_string(kMarkerBase + i)) || !ReadState(in, states[i])) {
      error = fmt::format("cannot read state {} from the s51 output:\n{}", i, *output);
      return std::nullopt;
    }
  }
  for (uint16_t line : run.xdataLines) {
    // The xdata dumps follow the last state in the output, so they are stored in states.back();
    // with no checkpoints there is no state to hold them, and the run fails.
    if (states.empty() || !ReadDump(in, line, 1, states.back().xdata[line])) {
      error = fmt::format("cannot read xdata line 0x{:04X} from the s51 output", line);
      return std::nullopt;
    }
  }
  return states;
}

std::unique_ptr<sim::mcs51::Mcs51Core> PrepareCore(const S51Run& run, std::string& error) {
  auto core = std::make_unique<sim::mcs51::Mcs51Core>();
  if (!run.hexFile.empty()) {
    const image::ReadResult image = image::ReadImageFile(run.hexFile, image::Format::kIntelHex);
    if (!image) {
      error = image.error;
      return nullptr;
    }
    // Addresses wrap at 64 KiB through & 0xFFFF, both here and in the code copy below.
    for (const image::Segment& segment : image.image->segments)
      for (size_t i = 0; i < segment.bytes.size(); ++i)
        core->code[(segment.address + i) & 0xFFFF] = segment.bytes[i];
  }
  for (size_t i = 0; i < run.code.size(); ++i)
    core->code[(run.codeAddress + i) & 0xFFFF] = run.code[i];
  core->idata = run.idata;
  return core;
}

std::vector<MachineState> RunOurCore(const S51Run& run, std::string& error) {
  const auto core = PrepareCore(run, error);
  if (!core) return {};
  std::vector<MachineState> states;
  uint32_t done = 0;
  for (size_t i = 0; i < run.checkpoints.size(); ++i) {
    // `done` carries over between checkpoints, so the counts are cumulative, like the `step`
    // commands BuildScript emits.
    for (; done < run.checkpoints[i]; ++done) core->Step();
    const bool last = i + 1 == run.checkpoints.size();
    // Only the last state gets xdata lines, because s51 dumps them only once.
    states.push_back(CaptureState(*core, last ? run.xdataLines : std::vector<uint16_t>{}));
  }
  return states;
}

std::vector<uint16_t> XdataLinesWritten(const S51Run& run, std::string& error) {
  const auto core = PrepareCore(run, error);
  if (!core) return {};
  // With no checkpoints the core is never stepped, and the lines reflect the initial xdata.
  for (uint32_t done = 0; !run.checkpoints.empty() && done < run.checkpoints.back(); ++done)
    core->Step();
  return WrittenXdataLines(*core);
}

}  // namespace nvkit::test
