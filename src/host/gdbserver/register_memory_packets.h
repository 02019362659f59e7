// g/G/p/P and m/M/X: core registers and target memory through the driver's access calls.
#pragma once

#include <string>
#include <string_view>

#include "ide/ide_session.h"

namespace nvkit::host::gdb {

class RegisterMemoryPackets {
 public:
  // `maxRead` caps what one m packet returns (the reply must fit the packet size).
  RegisterMemoryPackets(IdeSession& session, uint32_t maxRead)
      : session_(session), maxRead_(maxRead) {}

  // The reply to a packet starting with g, G, p, P, m, M or X.
  std::string Handle(std::string_view packet);
  // Writes the PC (for c/s with an address); false when the driver refused.
  bool WritePc(uint32_t pc);

 private:
  std::string ReadAll();
  std::string WriteAll(std::string_view hex);
  std::string ReadOne(std::string_view number);
  std::string WriteOne(std::string_view assignment);
  std::string ReadMemory(std::string_view arguments);
  std::string WriteMemory(uint32_t address, std::string bytes);
  bool WriteRegisterNumber(uint32_t number, uint32_t value);

  IdeSession& session_;
  uint32_t maxRead_;
};

}  // namespace nvkit::host::gdb
