/*
 * Wraps an Mcs51Core with threaded run control and a simulated flash. Run starts a thread that
 * steps the core in batches under the mutex, checking the stop flag between batches and the
 * breakpoint set before each instruction. Halt, Step and Reset first stop and join that thread.
 * Flash erase and program sleep for the configured times outside the lock, then change the code
 * array under it.
 */
#include "sim/mcs51/mcs51_target.h"

#include <algorithm>

namespace nvkit::sim::mcs51 {

namespace {
// Instructions between two looks at the stop request, so a Halt waits no longer than this.
constexpr unsigned kBatch = 2000;
}  // namespace

Mcs51Target::Mcs51Target(const Mcs51Config& config)
    : config_(config), core_(std::make_unique<Mcs51Core>()) {}

Mcs51Target::~Mcs51Target() {
  StopThread();
}

void Mcs51Target::Run() {
  StopThread();
  // The flag is cleared before the thread starts, so the new loop does not stop at once.
  stopRequest_ = false;
  running_ = true;
  runner_ = std::thread([this] { RunLoop(); });
}

void Mcs51Target::Halt() {
  StopThread();
}

void Mcs51Target::StopThread() {
  stopRequest_ = true;
  if (runner_.joinable()) runner_.join();
  running_ = false;
}

void Mcs51Target::RunLoop() {
  bool first = true;
  while (!stopRequest_) {
    std::lock_guard lock(mutex_);
    for (unsigned i = 0; i < kBatch; ++i) {
      // The first instruction is exempt, so Run from an address that holds a breakpoint steps off
      // it instead of stopping immediately.
      if (!first && breakpoints_.contains(core_->pc)) {
        // The thread clears running_ itself when it stops on a breakpoint; StopThread still joins
        // it later.
        running_ = false;
        return;
      }
      first = false;
      core_->Step();
    }
  }
}

void Mcs51Target::Step() {
  StopThread();
  std::lock_guard lock(mutex_);
  core_->Step();
}

void Mcs51Target::Reset() {
  StopThread();
  std::lock_guard lock(mutex_);
  core_->Reset();
}

BreakpointResult Mcs51Target::SetBreakpoint(uint16_t address) {
  std::lock_guard lock(mutex_);
  if (breakpoints_.contains(address)) return BreakpointResult::kDone;
  // Setting an address that is already present returns kDone before this check, so it never counts
  // against the limit.
  if (breakpoints_.size() >= config_.breakpointLimit) return BreakpointResult::kLimitReached;
  breakpoints_.insert(address);
  return BreakpointResult::kDone;
}

void Mcs51Target::RemoveBreakpoint(uint16_t address) {
  std::lock_guard lock(mutex_);
  breakpoints_.erase(address);
}

size_t Mcs51Target::BreakpointCount() const {
  std::lock_guard lock(mutex_);
  return breakpoints_.size();
}

void Mcs51Target::EraseChip() {
  std::this_thread::sleep_for(config_.flashTiming.chipErase);
  std::lock_guard lock(mutex_);
  // Only the first flashSize bytes of code are erased.
  std::fill_n(core_->code.begin(), config_.flashSize, uint8_t{0xFF});
}

FlashResult Mcs51Target::ProgramFlash(uint16_t address, std::span<const uint8_t> data) {
  // Example: flashSize 0x4000, address 0x3FFF and 2 bytes give 0x4001 > 0x4000, so the result is
  // kOutsideFlash.
  if (address + data.size() > config_.flashSize) return FlashResult::kOutsideFlash;
  std::this_thread::sleep_for(config_.flashTiming.byteProgram * data.size());
  std::lock_guard lock(mutex_);
  const auto at = core_->code.begin() + address;
  // Every target byte must be 0xFF. If any byte is not, nothing is written, although the
  // programming time has already passed.
  if (!std::all_of(at, at + static_cast<std::ptrdiff_t>(data.size()),
                   [](uint8_t byte) { return byte == 0xFF; }))
    return FlashResult::kNotErased;
  std::copy(data.begin(), data.end(), at);
  return FlashResult::kDone;
}

bool Mcs51Target::LoadFlash(uint32_t address, std::span<const uint8_t> data) {
  // Unlike ProgramFlash, this takes no time and does no erased check; it overwrites directly.
  if (address + data.size() > config_.flashSize) return false;
  std::lock_guard lock(mutex_);
  std::copy(data.begin(), data.end(), core_->code.begin() + address);
  return true;
}

uint64_t Mcs51Target::InstructionCount() const {
  std::lock_guard lock(mutex_);
  return core_->instructions;
}

}  // namespace nvkit::sim::mcs51
