// g/G/p/P and m/M/X: core registers and target memory through the driver's access calls.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gdbserver/code_read_cache.h"
#include "ide/ide_session.h"

namespace nvkit::host::gdb {

class RegisterMemoryPackets {
 public:
  // `maxRead` caps what one m packet returns (the reply must fit the packet size); reads inside
  // `flash` are kept until ForgetFlash.
  RegisterMemoryPackets(IdeSession& session, uint32_t maxRead, std::vector<FlashBlocks> flash);

  // The reply to a packet starting with g, G, p, P, m, M or X.
  std::string Handle(std::string_view packet);
  // Writes the PC (for c/s with an address); false when the driver refused.
  bool WritePc(uint32_t pc);
  // Flash may have changed (a run, a write, a download, a monitor command): read it anew.
  void ForgetFlash() { flashReads_.Invalidate(); }
  // The registers a stop reply carries ("0f:...;"), so that GDB needs no g packet to find the
  // frame: those the driver fetched with the PC at the stop (PC, xPSR, the stack pointers and
  // the special registers) and SP, which is one of the two stack pointers. Empty when a read
  // failed.
  std::string ExpeditedRegisters();
  // After a step's stop reply has gone out, while GDB works on it: reads the stack line its
  // unwinder asks for next (the 64 bytes around SP), so that the m packet is answered at once.
  // The line is the target's as of this stop, kept until any packet other than m.
  void ReadAheadStackLine();
  void ForgetStackLine() { stackLine_.reset(); }

 private:
  std::string ReadAll();
  std::string WriteAll(std::string_view hex);
  std::string ReadOne(std::string_view number);
  std::string WriteOne(std::string_view assignment);
  std::string ReadMemory(std::string_view arguments);
  std::string WriteMemory(uint32_t address, std::string bytes);
  bool WriteRegisterNumber(uint32_t number, uint32_t value);
  bool ReadTarget(uint32_t address, uint8_t* data, uint32_t length);
  bool FromStackLine(uint32_t address, std::span<uint8_t> data) const;

  IdeSession& session_;
  uint32_t maxRead_;
  CodeReadCache flashReads_;
  std::optional<uint32_t> stopSp_;  // SP as the last stop reply gave it
  struct StackLine {
    uint32_t address = 0;
    std::array<uint8_t, CodeReadCache::kLineSize> bytes{};
  };
  std::optional<StackLine> stackLine_;
};

}  // namespace nvkit::host::gdb
