// g/G/p/P and m/M/X: core registers and target memory through the driver's access calls.
#pragma once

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

 private:
  std::string ReadAll();
  std::string WriteAll(std::string_view hex);
  std::string ReadOne(std::string_view number);
  std::string WriteOne(std::string_view assignment);
  std::string ReadMemory(std::string_view arguments);
  std::string WriteMemory(uint32_t address, std::string bytes);
  bool WriteRegisterNumber(uint32_t number, uint32_t value);
  bool ReadTarget(uint32_t address, uint8_t* data, uint32_t length);

  IdeSession& session_;
  uint32_t maxRead_;
  CodeReadCache flashReads_;
};

}  // namespace nvkit::host::gdb
