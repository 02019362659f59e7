// A target that is plain RAM (the RAM for algorithms) and a host that records what the loader
// shows.
#pragma once

#include <string>
#include <vector>

#include "flash/flash_host.h"
#include "flash/flash_target.h"

namespace nvkit::test {

// Memory starting at base_ that the loader writes into and reads back. RunRoutine always returns
// 1, and RoutineResult always reports r0 as 0 with status 0.
class RamTarget final : public nvprobe::FlashTarget {
 public:
  // Every byte starts as 0xA5. The refusal tests check that the first 64 bytes are still 0xA5,
  // which proves nothing was downloaded.
  RamTarget(uint32_t base, uint32_t size) : base_(base), ram_(size, 0xA5) {}

  int ReadMemory(uint32_t address, uint8_t* data, uint32_t count) override;
  int WriteMemory(uint32_t address, const uint8_t* data, uint32_t count) override;
  // Block writes go through WriteMemory, so CorruptWrites also flips them and they land in the
  // same vector.
  int WriteBlock(uint32_t address, const uint8_t* data, uint32_t count) override {
    return WriteMemory(address, data, count);
  }
  int RunRoutine(const RgARMCM&, uint32_t) override { return 1; }
  LinkTrouble LastTrouble() override { return {}; }
  int RoutineResult(uint32_t& r0) override {
    r0 = 0;
    return 0;
  }

  // Bytes written from then on have their low bit flipped.
  void CorruptWrites() { corrupt_ = true; }
  std::vector<uint8_t> Bytes(uint32_t address, uint32_t count) const;

 private:
  uint32_t base_;
  std::vector<uint8_t> ram_;
  bool corrupt_ = false;
};

// Keeps every line, message box and error code in public vectors, in arrival order, for tests to
// compare. NextRange offers no ranges, and ExpandPath returns the path unchanged.
class RecordingHost final : public nvprobe::FlashHost {
 public:
  struct Box {
    std::string text;
    std::string caption;
  };

  // The view is copied into an owned string because a string_view may not outlive the call.
  void OutputLine(std::string_view text) override { lines.emplace_back(text); }
  // The trailing number is dropped; only text and caption are kept.
  void ShowMessage(std::string_view text, std::string_view caption, uint32_t) override {
    boxes.push_back(Box{std::string(text), std::string(caption)});
  }
  void Progress(const AgProgress&) override {}
  const AgDownloadRange* NextRange(const AgDownloadRange*) override { return nullptr; }
  uint32_t Clock() override { return 0; }
  std::string ExpandPath(const std::string& path) override { return path; }
  int ResetAndRun() override { return 0; }
  void RecordError(uint32_t code) override { errors.push_back(code); }

  std::vector<std::string> lines;
  std::vector<Box> boxes;
  std::vector<uint32_t> errors;
};

}  // namespace nvkit::test
