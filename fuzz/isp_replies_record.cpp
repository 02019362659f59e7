// Writes the seed corpus of isp_replies_fuzz from simulated chips: the replies of a whole
// programming run of several chip models and of a few single operations on a chip in its boot
// firmware, in the fuzz target's input layout (isp_reply_script.h). From the fuzz build:
//   build/fuzz/bin/isp_replies_record fuzz/corpus/isp_replies_fuzz
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "isp_reply_script.h"
#include "sim/isp/isp_chip.h"

namespace {

using namespace nvkit;
using namespace nvkit::fuzz;

// Carries each report straight to a simulated chip and keeps its replies as the input gives them.
class RecordingChipChannel final : public usbwriter::transport::FeatureChannel {
 public:
  RecordingChipChannel(sim::IspChip& chip, std::vector<uint8_t>& record)
      : chip_(chip),
        length_(chips::ChipTypeRecordOf(chip.ChipType()).reportDataBytes + 1),
        record_(record) {}
  int FeatureReportLength() const override { return length_; }
  bool Set_Feature(std::span<const uint8_t> data) override {
    const auto length = static_cast<std::size_t>(length_);
    report_[0] = 0;
    std::copy_n(data.begin(), std::min(data.size(), length - 1), report_.begin() + 1);
    return chip_.OnSetFeature(std::span(report_).first(length));
  }
  bool Get_Feature(std::span<uint8_t> output) override {
    const auto answer = chip_.OnGetFeature(0);
    if (!answer || answer->size() != static_cast<std::size_t>(length_)) {
      record_.push_back(kReadFails);
      return false;
    }
    record_.push_back(0);
    record_.insert(record_.end(), answer->begin() + 1, answer->end());
    std::copy_n(answer->begin() + 1, std::min(output.size(), answer->size() - 1), output.begin());
    return true;
  }

 private:
  sim::IspChip& chip_;
  int length_;
  std::vector<uint8_t>& record_;
  std::array<uint8_t, 65> report_{};
};

// Answers Yes and prints what the run says, so a seed's run can be told apart from a failed one.
class PrintingReporter final : public usbwriter::run::RunReporter {
 public:
  void Progress(int, int) override {}
  void Status(int, usbwriter::run::RunStatus) override {}
  void Log(int, const std::string& line) override { fmt::print("  {}\n", line); }
  void Message(int, const std::string& text, const std::string&) override {
    fmt::print("  box: {}\n", text);
  }
  bool Ask(int, const std::string& question, const std::string&) override {
    fmt::print("  question: {} -> Yes\n", question);
    return true;
  }
  void DeviceStarted(int) override {}
  void DeviceFinished(int, bool) override {}
};

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// A whole run against a fresh chip of `model` with the version it reports.
bool RecordRun(const std::string& folder, const char* model) {
  sim::IspChip chip(*sim::IspChipConfigFor(model));
  const int type = chip.ChipType();
  const std::array<uint8_t, 4> expected = chips::ChipTypeRecordOf(type).expectedVersion;
  const uint32_t version = expected[0] | expected[1] << 8;  // variant 0
  RunImage image;
  image.version = version;
  image.fill = 0x5A;
  const std::vector<uint8_t> blank = chip.ImageOut();
  std::copy_n(blank.begin(), image.head.size(), image.head.begin());
  std::vector<uint8_t> record = {static_cast<uint8_t>(type)};
  image.Write(record);
  RecordingChipChannel channel(chip, record);
  PrintingReporter reporter;
  const bool programmed = ProgramOverChannel(type, image, channel, reporter);
  fmt::print("run-{}: {} bytes, {}\n", model, record.size(), programmed ? "programmed" : "failed");
  // The fuzz target reading the seed must take the same path to the same end.
  Script replay(record);
  replay.Byte();
  const RunImage replayed = RunImage::Read(replay);
  ScriptedChannel scripted(replay, channel.FeatureReportLength());
  YesReporter quiet;
  if (ProgramOverChannel(type, replayed, scripted, quiet) != programmed || !replay.Empty()) {
    fmt::print(stderr, "run-{}: the seed does not replay the recorded run\n", model);
    return false;
  }
  return Write(folder, fmt::format("run-{}", model), record);
}

struct Operation {
  uint8_t number;
  uint8_t generation;  // 1: second
  uint8_t byte;
  uint16_t half;
  uint32_t word0;
};

// Single operations on a chip of `model`, the first of them its boot-mode request.
bool RecordOperations(const std::string& folder, const char* model,
                      std::initializer_list<Operation> operations) {
  sim::IspChip chip(*sim::IspChipConfigFor(model));
  const bool wide = chips::ChipTypeRecordOf(chip.ChipType()).reportDataBytes == 64;
  std::vector<uint8_t> record = {static_cast<uint8_t>(kFirstOperationsTarget + (wide ? 1 : 0))};
  RecordingChipChannel channel(chip, record);
  usbwriter::protocol::ISP_Command isp(channel);
  isp.SetDelay(NoWait);
  for (const Operation& operation : operations) {
    std::vector<uint8_t> bytes = {operation.number, operation.generation, operation.byte,
                                  static_cast<uint8_t>(operation.half),
                                  static_cast<uint8_t>(operation.half >> 8)};
    PutU32(bytes, operation.word0);
    PutU32(bytes, 0);
    record.insert(record.end(), bytes.begin(), bytes.end());
    Script script(bytes);
    RunOperation(isp, script);
  }
  fmt::print("ops-{}: {} bytes\n", model, record.size());
  return Write(folder, fmt::format("ops-{}", model), record);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: isp_replies_record FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool written = true;
  for (const char* model : {"NVU101", "NVU121", "NVU117D", "NVU161", "NVU181B", "NVM31x", "NVM33x"})
    written = RecordRun(folder, model) && written;
  // Boot mode, version, password (the shipped 90319031), checksum, code options, user mode.
  written = RecordOperations(folder, "NVU101",
                             {{0, 0, 0, 0, 0},
                              {1, 0, 0, 0, 0},
                              {2, 0, 0, 0, 0x31903190},
                              {7, 0, 0, 0, 0},
                              {11, 0, 0, 0, 0},
                              {8, 0, 0, 0, 0}}) &&
            written;
  // Second generation: boot mode, EnterISPMode, version with its poll, a poll of its own.
  written =
      RecordOperations(folder, "NVU161",
                       {{0, 1, 6, 0, 0}, {12, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {13, 1, 0, 0, 0}}) &&
      written;
  // 64-byte form: boot mode, version, EnableProgram and a raw reply read.
  written = RecordOperations(
                folder, "NVM33x",
                {{0, 0, 11, 0, 0}, {14, 0, 0, 0, 0}, {18, 0, 0, 0x100, 0}, {20, 0, 1, 0, 0}}) &&
            written;
  return written ? 0 : 1;
}
