// Target memory through a debug session's driver (AG_MemAcc), for the host-side protocols.
#pragma once

#include "ide/ide_session.h"
#include "target/memory_port.h"

namespace nvkit::host {

class SessionMemory : public MemoryPort {
 public:
  explicit SessionMemory(IdeSession& session) : session_(session) {}
  bool Read(uint32_t address, std::span<uint8_t> out) override;
  bool Write(uint32_t address, std::span<const uint8_t> bytes) override;
  // Overlapped through the driver where it offers that, else one by one.
  bool Steps(std::span<const MemoryStep> steps) override;

 private:
  IdeSession& session_;
};

}  // namespace nvkit::host
