/*
 * Runs the emulated core on its own thread in chunks of instructions and serializes every probe
 * request against it through one mutex. Callers take the mutex through CallerMutex, which counts
 * waiters. The core thread starts a chunk only when nobody waits, so a probe access waits at most
 * one chunk. The callbacks BeforeInstruction, OnDataAccess and OnException record halt bits, a
 * fault or a reset during a chunk, and FinishChunk turns them into a state change once the engine
 * returns. Run-control methods set state_ and signal coreWake_ to start the core, then wait on
 * stateChanged_ for it to stop.
 */
#include "cortexm_target_impl.h"

#include <fmt/format.h>

#include <vector>

#include "core_registers.h"
#include "debug_registers.h"
#include "peripheral_map.h"
#include "platform/little_endian.h"

namespace nvkit::sim {

using namespace armv6m;

namespace {

// About 0.2 ms of emulation: the longest a probe access waits for the core.
constexpr uint32_t kChunkInstructions = 5000;
// How long Step waits for the stepped instruction to halt the core before it reports failure.
constexpr std::chrono::seconds kStepTimeout{2};
constexpr uint32_t kResetLinkRegister = 0xFFFFFFFF;

// Unicorn maps memory in 4 KiB pages; sectors must tile the flash.
std::string ConfigProblem(const CortexMConfig& config) {
  constexpr uint32_t kPage = 0x1000;
  // Both regions must be page aligned. A 128 KiB flash at 0 passes, while a 130 KiB flash fails
  // because 133120 % 4096 is 2048.
  if (config.flashSize == 0 || config.flashSize % kPage != 0 || config.flashBase % kPage != 0) {
    return "flash base and size must be non-zero multiples of 4 KiB";
  }
  if (config.ramSize == 0 || config.ramSize % kPage != 0 || config.ramBase % kPage != 0) {
    return "SRAM base and size must be non-zero multiples of 4 KiB";
  }
  // Flash must end at or below ramBase, which also places it below SRAM. The 64-bit sum keeps the
  // check from wrapping.
  if (uint64_t{config.flashBase} + config.flashSize > config.ramBase) {
    return fmt::format("a flash of {} bytes at 0x{:08X} would reach into SRAM at 0x{:08X}",
                       config.flashSize, config.flashBase, config.ramBase);
  }
  if (uint64_t{config.ramBase} + config.ramSize > 0x40000000) {
    return fmt::format("an SRAM of {} bytes at 0x{:08X} would reach past the SRAM region",
                       config.ramSize, config.ramBase);
  }
  const uint32_t sector = config.sectorSize;
  // x & (x - 1) clears the lowest set bit, so it is zero only for powers of two: 1024 & 1023 is 0,
  // but 1536 & 1535 is 1024.
  if (sector < 4 || (sector & (sector - 1)) != 0 || config.flashSize % sector != 0) {
    return "the sector size must be a power of two of at least 4 that divides the flash size";
  }
  return {};
}

}  // namespace

std::unique_ptr<CortexMTarget> CortexMTarget::Create(const CortexMConfig& config) {
  std::string error;
  // This overload discards the reason for a failure.
  return Create(config, error);
}

std::unique_ptr<CortexMTarget> CortexMTarget::Create(const CortexMConfig& config,
                                                     std::string& error) {
  error = ConfigProblem(config);
  if (!error.empty()) {
    return nullptr;
  }
  // The constructor only stores the configuration. The emulator, the memory maps and the core
  // thread come from Start, so after a failed Start the destructor finds no joinable thread.
  auto target = std::make_unique<CortexMTargetImpl>(config);
  if (!target->Start(error)) {
    return nullptr;
  }
  return target;
}

CortexMTargetImpl::CortexMTargetImpl(const CortexMConfig& config)
    : config_(config), scs_(*this), flashController_(*this, config) {}

CortexMTargetImpl::~CortexMTargetImpl() {
  {
    // Announced like every caller: the core thread lets nobody else in between chunks.
    auto lock = Lock();
    quit_ = true;
  }
  // The core thread waits on coreWake_ between chunks. It sees quit_ there and returns, so the
  // join does not hang.
  coreWake_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

bool CortexMTargetImpl::Start(std::string& error) {
  core_ = UnicornCore::Create(*this, error);
  if (!core_) {
    return false;
  }
  // Sized to the whole flash and filled with 0xFF, the erased value, before it is handed to the
  // emulator as host memory.
  flashCells_.assign(config_.flashSize, 0xFF);
  if (!core_->MapHostMemory(config_.flashBase, flashCells_)) {
    error = fmt::format("cannot map flash at 0x{:08X}, size 0x{:X}", config_.flashBase,
                        config_.flashSize);
    return false;
  }
  if (!core_->MapMemory(config_.ramBase, config_.ramSize, true)) {
    error =
        fmt::format("cannot map SRAM at 0x{:08X}, size 0x{:X}", config_.ramBase, config_.ramSize);
    return false;
  }
  // Every peripheral window, including the trace units when configured, is mapped so that the
  // core's accesses there reach ReadPeripheral and WritePeripheral.
  for (const PeripheralWindow& window : PeripheralWindows(config_.traceUnits)) {
    if (!core_->MapPeripheral(window.base, kPeripheralWindowSize)) {
      error = fmt::format("cannot map the peripheral window at 0x{:08X}", window.base);
      return false;
    }
  }
  // Registers are loaded and the state is set to halted before the thread starts, so CoreLoop's
  // first wait finds nothing to run.
  SystemReset();
  state_ = RunState::kHalted;
  thread_ = std::thread([this] { CoreLoop(); });
  return true;
}

// Counting itself as a waiter before blocking keeps the core thread from starting another chunk.
// The notify after acquiring the mutex lets the core re-check its predicate once this caller
// releases it.
void CortexMTargetImpl::CallerMutex::lock() {
  ++target_.waiters_;
  target_.mutex_.lock();
  --target_.waiters_;
  target_.coreWake_.notify_all();
}

std::unique_lock<CortexMTargetImpl::CallerMutex> CortexMTargetImpl::Lock() const {
  return std::unique_lock(callerMutex_);
}

// ---- core thread ----

void CortexMTargetImpl::CoreLoop() {
  // The core thread holds mutex_ except while it waits, so all target state is guarded while a
  // chunk runs.
  std::unique_lock lock(mutex_);
  for (;;) {
    // Runs only while the core executes and no caller waits. quit_ takes precedence over both.
    coreWake_.wait(lock, [this] { return quit_ || (Executing() && waiters_.load() == 0); });
    if (quit_) {
      return;
    }
    RunChunk();
  }
}

void CortexMTargetImpl::RunChunk() {
  // A step gets a budget of one instruction. BeforeInstruction decrements budget_ and returns
  // false at zero, which ends the chunk.
  budget_ = state_ == RunState::kStepping ? 1 : kChunkInstructions;
  // Pending halt bits and faults are cleared per chunk, so FinishChunk sees only this chunk's
  // events.
  pendingHaltBits_ = 0;
  pendingFault_.clear();
  emulating_ = true;
  // Resumes at PC with bit 0 taken from xPSR.T.
  const uc_err result = core_->Run(ResumeAddress(*core_));
  emulating_ = false;
  FinishChunk(result);
}

bool CortexMTargetImpl::SkipUnsupportedHint() {
  // The engine rejects the hints WFE and YIELD; without events or other threads both act as NOP.
  constexpr uint16_t kWfe = 0xBF20;
  constexpr uint16_t kYield = 0xBF10;
  const auto instruction = HalfwordAt(currentPc_);
  if (instruction != kWfe && instruction != kYield) {
    return false;
  }
  // Moves PC past the two-byte hint through the selector path, which keeps the T bit.
  WriteCoreRegisterBySelector(*core_, kRegPC, currentPc_ + 2);
  return true;
}

void CortexMTargetImpl::FinishChunk(uc_err result) {
  // Only a bare invalid-instruction error, with no halt or fault already recorded, is tried as a
  // hint. For example, WFE at currentPc_ moves PC on by 2 and the chunk counts as clean.
  if (result == UC_ERR_INSN_INVALID && pendingFault_.empty() && pendingHaltBits_ == 0 &&
      SkipUnsupportedHint()) {
    result = UC_ERR_OK;
  }
  if (result != UC_ERR_OK && pendingFault_.empty()) {
    // Any other engine error becomes a fault named by the engine's message, unless a callback
    // already named one.
    pendingFault_ = uc_strerror(result);
  }
  // A reset requested during the chunk happens only here, after the engine has stopped. It takes
  // precedence over any fault or halt recorded in the same chunk.
  if (resetPending_) {
    resetPending_ = false;
    SystemReset();
    RunAfterReset();
    return;
  }
  if (!pendingFault_.empty()) {
    EnterFault(pendingFault_);
  } else if (pendingHaltBits_ != 0 || state_ == RunState::kStepping) {
    // A stepped chunk always ends halted, with HALTED added to any other bits. A running chunk
    // that merely used up its budget leaves the state unchanged, so CoreLoop starts another chunk.
    EnterHalt(pendingHaltBits_ | (state_ == RunState::kStepping ? dfsr::kHalted : 0));
  }
}

bool CortexMTargetImpl::BeforeInstruction(uint32_t pc) {
  // Returning false stops the chunk before this instruction. Once a halt, fault or reset is
  // pending, no further instruction is counted.
  if (resetPending_ || pendingHaltBits_ != 0 || !pendingFault_.empty()) {
    return false;
  }
  // Breakpoint and instruction-watchpoint matches are checked before the budget, so a match
  // records its halt reason without the instruction being counted.
  if (breakpoints_.Matches(pc)) {
    pendingHaltBits_ |= dfsr::kBkpt;
    return false;
  }
  if (DwtEnabled() && watchpoints_.MatchInstruction(pc)) {
    pendingHaltBits_ |= dfsr::kDwtTrap;
    return false;
  }
  if (budget_ == 0) {
    return false;
  }
  --budget_;
  // currentPc_ names the last instruction started, which EnterFault and SkipUnsupportedHint rely
  // on.
  currentPc_ = pc;
  ++instructions_;
  scs_.RecordRetiredInstruction();
  if (DwtEnabled()) {
    watchpoints_.RetireInstruction(pc);
    // The opcode at pc is read only when the DWT asks for sleep counting.
    if (watchpoints_.CountsSleep() && IsSleepInstruction(pc)) {
      watchpoints_.CountSleep();
    }
  }
  return true;
}

std::optional<uint16_t> CortexMTargetImpl::HalfwordAt(uint32_t address) {
  uint8_t bytes[2] = {};
  // Unreadable memory yields nothing, which compares unequal to every opcode tested.
  if (!core_->ReadMemory(address, bytes)) {
    return std::nullopt;
  }
  // Little-endian halfword: bytes 0x30, 0xBF give 0xBF30.
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

bool CortexMTargetImpl::IsSleepInstruction(uint32_t pc) {
  constexpr uint16_t kWfi = 0xBF30;
  constexpr uint16_t kWfe = 0xBF20;
  const auto instruction = HalfwordAt(pc);
  return instruction == kWfi || instruction == kWfe;
}

void CortexMTargetImpl::OnDataAccess(uint32_t address, uint32_t size, bool write) {
  // The DWT's counters and data watchpoints stay inert while DEMCR.DWTENA is clear.
  if (!DwtEnabled()) {
    return;
  }
  watchpoints_.CountDataTransfer();
  // The watchpoint halts the core once the accessing instruction has completed.
  if (watchpoints_.MatchDataAccess(address, size, write)) {
    // Only a halt bit is set here. BeforeInstruction then refuses the next instruction.
    pendingHaltBits_ |= dfsr::kDwtTrap;
  }
}

void CortexMTargetImpl::OnException(uint32_t exceptionNumber) {
  if (exceptionNumber == UnicornCore::kExceptionBreakpoint) {
    // BKPT halts with PC on the BKPT instruction itself.
    pendingHaltBits_ |= dfsr::kBkpt;
    return;
  }
  // Exceptions are not modelled: what would enter a handler stops the core instead.
  constexpr uint32_t kSupervisorCall = 2;
  // Any other exception becomes a pending fault. FinishChunk then either halts the core on a
  // HardFault vector catch or locks it up.
  pendingFault_ = exceptionNumber == kSupervisorCall
                      ? std::string("SVC (exceptions are not modelled)")
                      : fmt::format("exception {} (exceptions are not modelled)", exceptionNumber);
}

// ---- run control ----

void CortexMTargetImpl::EnterHalt(uint32_t dfsrBits) {
  // Inside a chunk only the bits are recorded. FinishChunk applies them after the engine returns,
  // so state_ does not change mid-chunk through this path.
  if (emulating_) {
    // A halt request from the core's own bus access: stop before the next instruction.
    pendingHaltBits_ |= dfsrBits;
    return;
  }
  state_ = RunState::kHalted;
  scs_.RecordHalt(dfsrBits);
  // Wakes Step, WaitForHalt and RunRoutine, which re-check their predicates.
  stateChanged_.notify_all();
}

void CortexMTargetImpl::EnterFault(const std::string& what) {
  lastFault_ = fmt::format("{} at 0x{:08X}", what, currentPc_);
  // The engine does not always leave PC on the faulting instruction; the last one started is it.
  core_->WriteRegister(UC_ARM_REG_PC, currentPc_ | (ResumeAddress(*core_) & 1));
  // With HardFault vector catch and debug both enabled, the fault halts the core at the faulting
  // instruction instead of locking it up.
  if ((scs_.Demcr() & demcr::kVcHardErr) != 0 && scs_.DebugEnabled()) {
    EnterHalt(dfsr::kVCatch);
    return;
  }
  state_ = RunState::kLockedUp;
  stateChanged_.notify_all();
}

void CortexMTargetImpl::ResumeCore(bool singleStep) {
  // Called with the caller lock held, so the core thread starts its chunk only after this caller
  // releases the lock.
  state_ = singleStep ? RunState::kStepping : RunState::kRunning;
  coreWake_.notify_all();
}

bool CortexMTargetImpl::IsHalted() const {
  auto lock = Lock();
  return state_ == RunState::kHalted;
}

bool CortexMTargetImpl::IsLockedUp() const {
  auto lock = Lock();
  return state_ == RunState::kLockedUp;
}

std::string CortexMTargetImpl::LastFault() const {
  auto lock = Lock();
  return lastFault_;
}

void CortexMTargetImpl::Halt() {
  auto lock = Lock();
  // A locked-up core also passes this test. It becomes halted with PC already on the faulting
  // instruction, where EnterFault placed it.
  if (state_ != RunState::kHalted) {
    EnterHalt(dfsr::kHalted);
  }
}

bool CortexMTargetImpl::Resume() {
  auto lock = Lock();
  if (state_ != RunState::kHalted) {
    return false;
  }
  scs_.SetDebugControl(dhcsr::kCDebugEn);
  ResumeCore(false);
  return true;
}

bool CortexMTargetImpl::Step() {
  auto lock = Lock();
  if (state_ != RunState::kHalted) {
    return false;
  }
  scs_.SetDebugControl(dhcsr::kCDebugEn | dhcsr::kCStep);
  ResumeCore(true);
  // wait_for releases the lock so the core can run its one-instruction chunk. A time-out returns
  // false, and so does a fault, which leaves kLockedUp.
  return stateChanged_.wait_for(lock, kStepTimeout, [this] { return !Executing(); }) &&
         state_ == RunState::kHalted;
}

bool CortexMTargetImpl::WaitForHalt(std::chrono::milliseconds timeout) {
  auto lock = Lock();
  // Returns at once if the core is already halted. A locked-up core never meets the predicate, so
  // the call runs to its time-out.
  return stateChanged_.wait_for(lock, timeout, [this] { return state_ == RunState::kHalted; });
}

void CortexMTargetImpl::ResetAndHalt() {
  auto lock = Lock();
  SystemReset();
  // As a debugger does it: vector catch on reset.
  EnterHalt(dfsr::kVCatch);
}

void CortexMTargetImpl::ResetAndRun() {
  auto lock = Lock();
  SystemReset();
  // Debug stays enabled after the reset only if it already was.
  scs_.SetDebugControl(scs_.DebugEnabled() ? dhcsr::kCDebugEn : 0);
  ResumeCore(false);
}

void CortexMTargetImpl::RequestSystemReset() {
  // A reset requested during a chunk is deferred to FinishChunk, so registers and the flash
  // controller are not reset while the engine runs.
  if (emulating_) {
    resetPending_ = true;
    return;
  }
  SystemReset();
  RunAfterReset();
}

void CortexMTargetImpl::RunAfterReset() {
  // Reset vector catch halts the core before its first instruction.
  if ((scs_.Demcr() & demcr::kVcCoreReset) != 0 && scs_.DebugEnabled()) {
    EnterHalt(dfsr::kVCatch);
    return;
  }
  scs_.SetDebugControl(scs_.DebugEnabled() ? dhcsr::kCDebugEn : 0);
  ResumeCore(false);
}

void CortexMTargetImpl::SystemReset() {
  flashController_.Reset();
  scs_.RecordSystemReset();
  uint8_t vectors[8] = {};
  // The vector table is read from address 0: word 0 is the initial SP and word 1 the entry point.
  // Bytes 00 40 00 20 give an SP of 0x20004000.
  core_->ReadMemory(0, vectors);
  const uint32_t stack = platform::GetU32(vectors);
  const uint32_t entry = platform::GetU32(vectors + 4);
  // Clears R0-R12, then CONTROL and PRIMASK through their shared selector.
  for (uint32_t selector = 0; selector <= 12; ++selector) {
    WriteCoreRegisterBySelector(*core_, selector, 0);
  }
  WriteCoreRegisterBySelector(*core_, kRegSpecial, 0);
  WriteCoreRegisterBySelector(*core_, kRegPSP, 0);
  // MSP writes drop the low two bits, so a vector of 0x20004003 gives 0x20004000.
  WriteCoreRegisterBySelector(*core_, kRegMSP, stack);
  WriteCoreRegisterBySelector(*core_, kRegLR, kResetLinkRegister);
  // The T bit comes from bit 0 of the reset vector; without it the first fetch faults.
  WriteCoreRegisterBySelector(*core_, kRegXPSR, (entry & 1) != 0 ? kXpsrThumb : 0);
  // PC is written after xPSR, so its bit 0 follows the new T bit.
  WriteCoreRegisterBySelector(*core_, kRegPC, entry);
  // currentPc_ starts at the entry, so a fault on the first fetch is reported there.
  currentPc_ = entry & ~1u;
  lastFault_.clear();
}

RoutineResult CortexMTargetImpl::RunRoutine(const RoutineCall& call,
                                            std::chrono::milliseconds timeout) {
  auto lock = Lock();
  RoutineResult result;
  if (state_ != RunState::kHalted) {
    return result;
  }
  // xPSR precedes PC, so the PC write takes the call's T bit. With xpsr 0x01000000 and pc 0x101,
  // the routine enters in Thumb state at 0x100.
  const std::pair<uint32_t, uint32_t> registers[] = {
      {0, call.r0},      {1, call.r1},      {2, call.r2},          {3, call.r3},      {9, call.r9},
      {kRegSP, call.sp}, {kRegLR, call.lr}, {kRegXPSR, call.xpsr}, {kRegPC, call.pc},
  };
  for (const auto& [selector, value] : registers) {
    WriteCoreRegisterBySelector(*core_, selector, value);
  }
  // DFSR is cleared first, so the BKPT bit tested below can only come from this run.
  scs_.ClearDfsr();
  scs_.SetDebugControl(dhcsr::kCDebugEn);
  ResumeCore(false);
  // Waiting releases the lock so the core can run. A lock-up does not count as halted, so it runs
  // on to the time-out.
  const bool halted =
      stateChanged_.wait_for(lock, timeout, [this] { return state_ == RunState::kHalted; });
  if (!halted) {
    // The core thread is between chunks while this caller holds the lock, so EnterHalt sets the
    // halted state at once.
    EnterHalt(dfsr::kHalted);
  }
  ReadCoreRegisterBySelector(*core_, kRegPC, result.pc);
  ReadCoreRegisterBySelector(*core_, kRegR0, result.r0);
  if (!halted) {
    result.outcome = RoutineOutcome::kTimedOut;
  } else if (result.pc == (call.lr & ~1u) && (scs_.Dfsr() & dfsr::kBkpt) != 0) {
    result.outcome = RoutineOutcome::kReturned;
  } else {
    result.outcome = RoutineOutcome::kHaltedElsewhere;
  }
  return result;
}

// ---- registers ----

bool CortexMTargetImpl::ReadCoreRegister(uint32_t selector, uint32_t& value) {
  auto lock = Lock();
  // A running or locked-up core is refused before any register is touched.
  return state_ == RunState::kHalted && ReadCoreRegisterBySelector(*core_, selector, value);
}

bool CortexMTargetImpl::WriteCoreRegister(uint32_t selector, uint32_t value) {
  auto lock = Lock();
  return state_ == RunState::kHalted && WriteCoreRegisterBySelector(*core_, selector, value);
}

// Unlike ReadCoreRegister and WriteCoreRegister, this takes no lock and does not check the run
// state.
bool CortexMTargetImpl::TransferCoreRegister(uint32_t selector, bool write, uint32_t& value) {
  return write ? WriteCoreRegisterBySelector(*core_, selector, value)
               : ReadCoreRegisterBySelector(*core_, selector, value);
}

// DEMCR.DWTENA gates the DWT paths in BeforeInstruction and OnDataAccess.
bool CortexMTargetImpl::DwtEnabled() const {
  return (scs_.Demcr() & demcr::kDwtEna) != 0;
}

}  // namespace nvkit::sim
