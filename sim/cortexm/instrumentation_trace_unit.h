// The instrumentation trace macrocell (ITM) at 0xE0000000, present when the target is built with
// trace units: trace enable, trace privilege and trace control registers behind the CoreSight
// lock. Until the key 0xC5ACCE55 is written to the lock access register every other write is
// ignored; any other value written there locks the unit again. Stimulus writes go nowhere (no
// trace port output is produced), so the stimulus ports always read as ready.
#pragma once

#include <cstdint>

namespace nvkit::sim {

class InstrumentationTraceUnit {
 public:
  uint32_t ReadRegister(uint32_t offset) const;
  void WriteRegister(uint32_t offset, uint32_t value);

 private:
  bool locked_ = true;
  uint32_t traceEnable_ = 0;
  uint32_t tracePrivilege_ = 0;
  uint32_t traceControl_ = 0;
};

}  // namespace nvkit::sim
