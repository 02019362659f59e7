// The system control space at 0xE000E000 as far as a debugger and the ARMv6-M core need it:
// CPUID, AIRCR (system reset), CCR, SHPR2/3, and the debug registers DHCSR, DCRSR, DCRDR, DFSR
// and DEMCR. Run-control effects of register writes go to the core through CoreControl.
#pragma once

#include <cstdint>

namespace nvkit::sim {

// Who drives a bus access: the core's own load/store, or the debugger through the access port.
enum class BusMaster { kCore, kDebugger };

// What the debug registers ask of the core. Called with the target's lock held.
class CoreControl {
 public:
  virtual bool CoreHalted() const = 0;
  virtual bool CoreLockedUp() const = 0;
  virtual void HaltCore() = 0;
  virtual void ResumeCore(bool singleStep) = 0;
  // A DCRSR transfer between DCRDR and the core register `selector`; false if not possible.
  virtual bool TransferCoreRegister(uint32_t selector, bool write, uint32_t& value) = 0;
  virtual void RequestSystemReset() = 0;

 protected:
  ~CoreControl() = default;
};

class SystemControlSpace {
 public:
  explicit SystemControlSpace(CoreControl& core) : core_(core) {}

  // Access by offset from 0xE000E000 (word access).
  uint32_t ReadRegister(uint32_t offset, BusMaster master);
  void WriteRegister(uint32_t offset, uint32_t value, BusMaster master);

  // Events the core reports.
  void RecordHalt(uint32_t dfsrBits);
  void RecordRetiredInstruction() { retiredSinceRead_ = true; }
  // System reset: the debug registers (DHCSR control, DFSR, DEMCR) keep their values.
  void RecordSystemReset();
  // A run-control request from the debugger's own interface (not a DHCSR write).
  void SetDebugControl(uint32_t controlBits) { control_ = controlBits; }
  // A debugger clears the halt reasons before it starts a routine.
  void ClearDfsr() { dfsr_ = 0; }

  bool DebugEnabled() const;
  uint32_t Demcr() const { return demcr_; }
  uint32_t Dfsr() const { return dfsr_; }

 private:
  uint32_t ReadDhcsr(BusMaster master);
  void WriteDhcsr(uint32_t value);
  void WriteDcrsr(uint32_t value);
  void WriteAircr(uint32_t value);

  CoreControl& core_;
  uint32_t control_ = 0;  // DHCSR C_* bits
  uint32_t dfsr_ = 0;
  uint32_t demcr_ = 0;
  uint32_t dcrdr_ = 0;
  uint32_t scr_ = 0;
  uint32_t shpr2_ = 0;
  uint32_t shpr3_ = 0;
  bool registerReady_ = true;
  bool retiredSinceRead_ = false;
  bool resetSinceRead_ = false;
};

}  // namespace nvkit::sim
