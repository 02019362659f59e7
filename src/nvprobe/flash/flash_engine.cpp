/*
 * Runs one flash download over the host's download ranges. For erase, program and verify it walks
 * the ranges, finds the algorithm entry that covers each address, loads and initialises that
 * entry, and hands each covered part to a worker for the phase. Every algorithm function runs on
 * the target through Call, which first finishes any page still in the pipeline. After the first
 * failed exchange no more calls are sent, and later steps only report that they were not run.
 * Programming gathers bytes into page buffers, which are flushed either directly (buffer write,
 * then ProgramPage) or through a pipeline that sends the next buffer while the current page
 * programs. The first failure is kept in failure_ for the report.
 */
#include "flash/flash_engine.h"

#include <fmt/format.h>

#include <algorithm>

#include "link/adapter_link.h"
#include "platform/message_box.h"

namespace nvkit::nvprobe {
namespace {

// xPSR with bit 24, the Thumb bit, set: a Cortex-M core only executes Thumb code, so a routine
// started with this bit clear would fault at once.
constexpr uint32_t kThumbState = 0x01000000;
constexpr uint32_t kBoundary = 4096;  // page-buffer writes never cross a multiple of this
// Read-back is done in reads of this size: a part of 10000 bytes is read as 4096, 4096 and 1808
// bytes.
constexpr uint32_t kReadBackPiece = 4096;
// Counts mismatching bytes over the whole verify; the next mismatch after this many stops it with
// "Too many errors to display !".
constexpr uint32_t kMaxShownMismatches = 100;
// A bound on the IDE's range list, so a list without its end cannot hold the download forever.
constexpr std::size_t kMaxRanges = 1u << 20;
// Caption of the message box shown for overlapping algorithms.
constexpr const char* kErrorCaption = "Debugger - Cortex-M Error";

// For example, 0x8000 gives "00008000H".
std::string AddressText(uint32_t address) {
  return fmt::format("{:08X}H", address);
}

}  // namespace

// One walk over the ranges: its progress label, function code and result lines.
struct FlashEngine::Operation {
  // Shown when the progress bar opens.
  const char* label;
  // Function code handed to Init and UnInit for every algorithm loaded during this walk.
  uint32_t function;
  // Copied into phase_, which every failure built during the walk carries.
  FlashPhase phase;
  // Result line when no part had an algorithm (status 0 or 1 in Walk).
  const char* skipped;
  // Result line when every part had an algorithm and all of them succeeded (status 2).
  const char* done;
  // Result line when some ranges had no algorithm but the rest succeeded (status 3).
  const char* partial;
  // Fixed first line of the failure report when the walk stopped early (status 4 set).
  const char* failed;
  // Set for verify only: FindAlgorithm then shows no message for ranges without an algorithm.
  bool quiet;
};

namespace {

constexpr const char* kEraseLabel = "Erase: ";
constexpr const char* kProgramLabel = "Program: ";
constexpr const char* kVerifyLabel = "Verify: ";
constexpr const char* kVerifyFailed = "Verify Failed!";

}  // namespace

// The pipeline's callback fills the engine's own registers_ for a ProgramPage of the given page
// and returns them, so pipelined pages and direct calls share one register set and the same r9,
// r13 and r14 setup.
FlashEngine::FlashEngine(FlashTarget& target, FlashHost& host, const DriverOptions& options)
    : target_(target),
      host_(host),
      options_(options),
      loader_(target, host),
      pipeline_(target, [this](uint32_t page, uint32_t fillEnd, uint32_t buffer) -> const RgARMCM& {
        // R0 takes the page address, R1 the fill end and R2 the buffer address, in the same order
        // as the direct call in FlushPage.
        SetCallRegisters(ProgramPageRoutine(page), {page, fillEnd, buffer});
        return registers_;
      }) {}

// ---------------------------------------------------------------------------------------------
// Progress

void FlashEngine::OpenProgress(const char* label) {
  // The bar runs from 0 to 100 and starts at 0.
  host_.Progress(AgProgress{AG_PROGRESS_OPEN, 0, 0, 100, label, ""});
  SetPosition(0);
}

void FlashEngine::SetPosition(int percent) {
  host_.Progress(AgProgress{AG_PROGRESS_SET_POSITION, percent, 0, 100, "", ""});
}

// 100 % is set only when the phase has succeeded: the last page may still be programming.
void FlashEngine::SetPosition() {
  // For example, 3000 bytes done of 4000 gives 75; all 4000 done gives 100, which is capped at 99.
  // A total of 0 gives 0 and avoids a division by zero.
  const uint64_t percent = progressTotal_ == 0 ? 0 : progressDone_ * 100 / progressTotal_;
  SetPosition(static_cast<int>(std::min<uint64_t>(percent, 99)));
}

void FlashEngine::ShowLine(const std::string& text) {
  host_.Progress(AgProgress{AG_PROGRESS_SHOW_LINE, 0, 0, 100, "", text.c_str()});
}

void FlashEngine::CloseProgress() {
  host_.Progress(AgProgress{AG_PROGRESS_CLOSE, 0, 0, 100, "", ""});
}

// Progress counts bytes of the download, not bytes of whole sectors or pages.
void FlashEngine::AddDone(uint32_t bytes) {
  progressDone_ += bytes;
  SetPosition();
}

// ---------------------------------------------------------------------------------------------
// Calls and algorithms

FlashFailure FlashEngine::Call(const Routine& routine, std::initializer_list<uint32_t> arguments,
                               uint32_t& r0) {
  // A page still being programmed is finished first: its failure stops everything after it.
  if (FlashFailure previous = FinishProgramming(); previous.Failed()) return previous;
  // Once the link is lost, no registers are sent; the failure only says the routine was not run.
  if (targetLost_) return NotRun(routine);
  SetCallRegisters(routine, arguments);
  const uint32_t waitMs = WaitFor(routine);
  // RunRoutine returns once the routine reaches the breakpoint set in r14 or the wait runs out. R0
  // is read only when that run returned 0, and any nonzero status from either call is a link
  // failure.
  int status = target_.RunRoutine(registers_, waitMs);
  if (status == 0) status = target_.RoutineResult(r0);
  if (status == 0) return {};
  return RoutineLost(routine, status, waitMs);
}

// Arguments fill r0 onward in order; the low registers past the last argument keep whatever the
// previous call left in them.
void FlashEngine::SetCallRegisters(const Routine& routine,
                                   std::initializer_list<uint32_t> arguments) {
  std::size_t i = 0;
  for (uint32_t argument : arguments) registers_.r[i++] = argument;
  // r9 takes the static base, r13 the stack top, and r14 the breakpoint, which the routine returns
  // to.
  registers_.r[9] = loader_.Info().staticBase;
  registers_.r[13] = loader_.Info().stackTop;
  registers_.r[14] = loader_.Info().breakPoint;
  registers_.r[15] = routine.address;
  registers_.xpsr = kThumbState;
}

uint32_t FlashEngine::WaitFor(const Routine& routine) {
  // For example, an algorithm time-out of 0 becomes kReplyTimeoutMs, and one of 500000 ms becomes
  // 120000 ms.
  return std::clamp(routine.algorithmTimeoutMs, kReplyTimeoutMs, kRoutineWaitCeilingMs);
}

FlashFailure FlashEngine::NotRun(const Routine& routine) const {
  FlashFailure failure{FlashTrouble::kLink, phase_, routine.name, routine.place};
  failure.link = "not run: an earlier exchange with the adapter failed";
  return failure;
}

FlashFailure FlashEngine::RoutineLost(const Routine& routine, int status, uint32_t waitMs) {
  FlashFailure failure{FlashTrouble::kLink, phase_, routine.name, routine.place};
  // The adapter's trouble is read before LoseTarget marks the link as lost.
  const FlashTarget::LinkTrouble trouble = target_.LastTrouble();
  LoseTarget(status);
  // A time-out carries both the time waited and the algorithm's own time-out, so the report can
  // show that the ceiling cut the wait short.
  if (trouble.routineTimedOut) {
    failure.trouble = FlashTrouble::kTimedOut;
    failure.waitedMs = waitMs;
    failure.algorithmTimeoutMs = routine.algorithmTimeoutMs;
  } else {
    failure.link = trouble.text;
  }
  // The first lost exchange is the cause; every later step only reports it was not run.
  Record(failure);
  return failure;
}

FlashFailure FlashEngine::CallExpectingZero(const Routine& routine,
                                            std::initializer_list<uint32_t> arguments) {
  uint32_t r0 = 0;
  FlashFailure failure = Call(routine, arguments, r0);
  if (failure.Failed()) return failure;
  return Returned(routine, r0);
}

// A nonzero R0 becomes a kReturned failure that carries the value.
FlashFailure FlashEngine::Returned(const Routine& routine, uint32_t r0) const {
  if (r0 == 0) return {};
  FlashFailure failure{FlashTrouble::kReturned, phase_, routine.name, routine.place};
  failure.result = r0;
  return failure;
}

// Only the first failure is stored; later ones are still returned and counted as failures, but
// they do not replace it.
bool FlashEngine::Record(const FlashFailure& failure) {
  if (!failure.Failed()) return false;
  if (!failure_.Failed()) failure_ = failure;
  return true;
}

// The fixed line of the phase, then what failed where.
void FlashEngine::ShowFailure(const char* fixedLine) {
  host_.OutputLine(fixedLine);
  const std::string detail = failure_.Text();
  if (!detail.empty()) host_.OutputLine(detail);
}

// After a failed exchange the link's state is unknown: nothing more is sent.
void FlashEngine::LoseTarget(int status) {
  // Only the status of the first lost exchange is passed to the host's error record.
  if (!targetLost_) host_.RecordError(static_cast<uint32_t>(status));
  targetLost_ = true;
}

// A nonnegative lookup.result is an algorithm index; a negative one is an error code that the
// caller also acts on.
AlgorithmLookup FlashEngine::FindAlgorithm(uint32_t address, uint32_t length) {
  const AlgorithmLookup lookup = FindAlgorithmFor(options_, current_, address);
  if (quiet_) return lookup;
  if (lookup.result == kOverlappingAlgorithms) {
    host_.ShowMessage(fmt::format("Overlapping of Algorithms at Address {:08X}H.", address),
                      kErrorCaption, platform::MB_OK | platform::MB_ICONERROR);
  } else if (lookup.result < 0) {
    uint32_t shown = length;
    // When another algorithm starts inside the range, only the gap before it is reported: address
    // 0x1000, length 0x3000 and nextStart 0x2000 show "00001000H - 00001FFFH".
    if (lookup.result == kNoAlgorithmBelowNext && lookup.nextStart - address < shown) {
      shown = lookup.nextStart - address;
    }
    host_.OutputLine(
        fmt::format("No Algorithm found for: {:08X}H - {:08X}H", address, address + shown - 1));
  }
  return lookup;
}

FlashFailure FlashEngine::FlushPending() {
  FlashFailure failure;
  // Flushes the pages still assembled; returning false from the callback stops the flush at the
  // first failed page.
  pages_.Flush([&](uint32_t page, uint32_t fillEnd) {
    failure = FlushPage(page, fillEnd);
    return !failure.Failed();
  });
  // The pipeline is drained even after a failed flush, but the flush's failure takes precedence
  // over the drain's.
  const FlashFailure last = FinishProgramming();
  return failure.Failed() ? failure : last;
}

FlashFailure FlashEngine::EndAlgorithm(uint32_t function) {
  // A current_ of -1 means no algorithm is loaded, so there is nothing to end.
  if (current_ < 0) return {};
  const FlashFailure flushed = FlushPending();
  // UnInit is attempted even when the flush failed; Call then returns the flush failure or a
  // not-run failure instead of running it.
  const FlashFailure ended = CallExpectingZero({"UnInit", loader_.Info().unInit}, {function});
  current_ = -1;
  return flushed.Failed() ? flushed : ended;
}

FlashFailure FlashEngine::SwitchTo(int index, uint32_t function) {
  // Keeping the same index keeps the loaded algorithm, its half-filled page and its last erased
  // sector.
  if (index == current_) return {};
  if (FlashFailure ended = EndAlgorithm(function); ended.Failed()) return ended;
  if (loader_.PrepareAlgorithm(options_, index) != 0) {
    return FlashFailure{FlashTrouble::kLoad, phase_, "PrepareAlgorithm"};
  }
  current_ = index;
  // A new algorithm starts with clean registers and no erased sector, and with page buffers and a
  // pipeline sized for its own page size.
  registers_ = RgARMCM{};
  lastErased_ = SectorSpan{};
  const FlashAlgoEntry& entry = options_.algorithms[static_cast<std::size_t>(index)];
  pages_.Reset(entry.start, loader_.PageSize(), loader_.Device().erasedValue);
  ResetPipeline();
  // Init receives the entry's start, the host's clock and the phase's function code.
  return CallExpectingZero({"Init", loader_.Info().init}, {entry.start, host_.Clock(), function});
}

std::vector<DownloadRange> FlashEngine::FetchRanges() {
  std::vector<DownloadRange> ranges;
  // The host hands out the ranges one after another, each call taking the previous range; the
  // total byte count comes from the first range.
  const AgDownloadRange* range = host_.NextRange(nullptr);
  progressTotal_ = range != nullptr ? range->total : 0;
  // Collection stops at a range of zero length or with null data, or at kMaxRanges ranges.
  while (range != nullptr && range->length != 0 && range->data != nullptr &&
         ranges.size() < kMaxRanges) {
    ranges.push_back(DownloadRange{range->start, range->length, range->data});
    range = host_.NextRange(range);
  }
  // A total of 0 gives no ranges at all, so the phase is reported as skipped.
  if (progressTotal_ == 0) ranges.clear();
  return ranges;
}

// ---------------------------------------------------------------------------------------------
// Walking the ranges

int FlashEngine::WalkRanges(const Operation& operation, std::vector<DownloadRange> ranges,
                            PartWork work, uint32_t& status) {
  // Status bits: 1 means some range had no algorithm, 2 means some part had one, and 4 means the
  // walk stopped before the last range.
  std::size_t next = 0;
  DownloadRange range = next < ranges.size() ? ranges[next++] : DownloadRange{};
  auto fetch = [&] { range = next < ranges.size() ? ranges[next++] : DownloadRange{}; };
  while (range.length != 0) {
    quiet_ = operation.quiet;
    const AlgorithmLookup lookup = FindAlgorithm(range.start, range.length);
    quiet_ = false;
    // Overlapping algorithms stop the walk with the range still unfinished, which sets bit 4
    // below.
    if (lookup.result == kOverlappingAlgorithms) break;
    if (lookup.result < 0) {
      status |= 1;
      // With another algorithm starting inside the range, only the gap is skipped: a range at 0x0
      // of length 0x3000 with nextStart 0x1000 advances by 0x1000 and is looked up again. Any
      // other error drops the whole range.
      const uint32_t skip = lookup.nextStart - range.start;
      if (lookup.result == kNoAlgorithmBelowNext && skip < range.length) {
        range.Advance(skip);
      } else {
        fetch();
      }
      continue;
    }
    status |= 2;
    // A failed unload, load or Init stops the walk, and the range left over sets bit 4.
    if (Record(SwitchTo(lookup.result, operation.function))) break;
    const FlashAlgoEntry& entry = options_.algorithms[static_cast<std::size_t>(lookup.result)];
    // The end is computed in 64 bits so that start plus size cannot wrap near 4 GiB.
    const uint64_t end = uint64_t{entry.start} + entry.size;
    DownloadRange part = range;
    // The part is clipped to the entry's end: an entry covering 0x0 to 0x10000 and a range from
    // 0xF000 to 0x12000 give a part of 0x1000 bytes, and the remaining 0x2000 bytes go round the
    // loop again.
    part.length = static_cast<uint32_t>(std::min(range.End(), end) - range.start);
    const PartResult result = (this->*work)(part);
    // An abort leaves at once: Walk skips UnInit, the progress close and the result line, so the
    // worker has already closed the progress bar itself.
    if (result == PartResult::kAbort) return -1;
    if (result == PartResult::kFailed) break;
    if (part.length < range.length) {
      range.Advance(part.length);
    } else {
      fetch();
    }
  }
  if (range.length != 0) status |= 4;
  return 0;
}

int FlashEngine::Walk(const Operation& operation, std::vector<DownloadRange> ranges,
                      PartWork work) {
  uint32_t status = 0;
  // The total set by FetchRanges is kept while the done counter starts again at 0.
  const uint64_t total = progressTotal_;
  phase_ = operation.phase;
  OpenProgress(operation.label);
  // Forgetting the current algorithm makes SwitchTo load and Init it again with this phase's
  // function code.
  current_ = -1;
  progressDone_ = 0;
  progressTotal_ = total;
  if (WalkRanges(operation, std::move(ranges), work, status) < 0) return 1;
  // A failed final flush or UnInit counts as a walk that stopped early.
  if (Record(EndAlgorithm(operation.function))) status |= 4;
  // The bar reaches its end only for a phase that did all its work.
  if (status == 2) SetPosition(100);
  CloseProgress();
  if (status >= 4) {
    ShowFailure(operation.failed);
    return 1;
  }
  // Status 0 (no ranges) and status 1 (only gaps) print the skipped line and return 1; status 3
  // prints the partial line, returns 0 and makes FlashDownload fail later.
  if (status == 3) partial_ = true;
  host_.OutputLine(status == 3 ? operation.partial : status == 2 ? operation.done : operation.skipped);
  return status == 2 || status == 3 ? 0 : 1;
}

// With smart re-flash the sectors found unchanged are left out: their CRC matched the download.
int FlashEngine::WalkChanged(const Operation& operation, PartWork work) {
  // unchanged_ is filled only by a range erase that has smart re-flash on.
  std::vector<DownloadRange> ranges = FetchRanges();
  if (unchanged_.empty()) return Walk(operation, std::move(ranges), work);
  // The unchanged sectors are cut out of the ranges; when nothing is left, the done line is
  // printed without opening progress or loading an algorithm.
  ranges = WithoutSpans(ranges, unchanged_);
  if (!ranges.empty()) return Walk(operation, std::move(ranges), work);
  host_.OutputLine(operation.done);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Erase

bool FlashEngine::SectorUnchanged(const SectorSpan& sector) {
  // Counts every sector examined, for the summary line printed by EraseRanges.
  ++sectorsChecked_;
  // A page reaching into a neighbour sector would program over that sector's unchanged data.
  if (loader_.PageSize() > sector.size) return false;
  // Builds the sector's expected image from all the download's ranges, with the device's erased
  // value in the gaps.
  const std::vector<uint8_t> expected =
      ExpectedContent(allRanges_, sector, loader_.Device().erasedValue);
  uint32_t crc = 0;
  const FlashFailure failure =
      Call({"CalculateCRC", loader_.Info().calculateCrc, {"sector", sector.address}},
           {kCrcInitial, sector.address, sector.size, kCrcPolynomial}, crc);
  // A failed CRC call counts as a changed sector, so the sector is erased or reported as not run.
  return !failure.Failed() && crc == Crc32MsbFirst(kCrcInitial, expected);
}

FlashFailure FlashEngine::EraseOneSector(const SectorSpan& sector) {
  ShowLine(AddressText(sector.address));
  if (skipUnchanged_ && SectorUnchanged(sector)) {
    // Remembered here so that program and verify skip this sector too.
    unchanged_.push_back(sector);
    return {};
  }
  const FlashPlace place{"sector", sector.address};
  if (blankCheckFirst_) {
    // Preset to nonzero so that only an R0 of 0 from BlankCheck counts as blank, and a blank
    // sector is left unerased.
    uint32_t blank = 1;
    const FlashFailure checked =
        Call({"BlankCheck", loader_.Info().blankCheck, place},
             {sector.address, sector.size, loader_.Device().erasedValue}, blank);
    if (checked.Failed()) return checked;
    if (blank == 0) return {};
  }
  return CallExpectingZero(
      {"EraseSector", loader_.Info().eraseSector, place, loader_.Device().eraseTimeout},
      {sector.address});
}

// Progress counts the range's bytes. For example, with a sector from 0x0 to 0x1000 and a range at
// 0x800 of length 0x1000, the sector at 0x800 is erased first; the next pass finds 0x800 inside
// it, adds 0x800 and moves to 0x1000. lastErased_ also stops a sector that is shared by
// consecutive ranges from being erased twice.
FlashFailure FlashEngine::EraseSectorsIn(uint32_t address, uint32_t length) {
  const uint32_t algoStart = options_.algorithms[static_cast<std::size_t>(current_)].start;
  while (length > 0) {
    if (lastErased_.Contains(address)) {
      const uint32_t rest = static_cast<uint32_t>(lastErased_.End() - address);
      if (length <= rest) {
        AddDone(length);
        return {};
      }
      address += rest;
      length -= rest;
      AddDone(rest);
      continue;
    }
    const SectorSpan sector =
        SectorAt(loader_.Device(), loader_.SectorRegions(), algoStart, address);
    if (FlashFailure failure = EraseOneSector(sector); failure.Failed()) return failure;
    lastErased_ = sector;
  }
  return {};
}

FlashEngine::PartResult FlashEngine::EraseSectors(DownloadRange part) {
  // A failure is recorded before the walk is told to stop.
  return Record(EraseSectorsIn(part.start, part.length)) ? PartResult::kFailed : PartResult::kDone;
}

int FlashEngine::EraseRanges() {
  static const Operation kErase{kEraseLabel,
                                kFunctionErase,
                                FlashPhase::kErase,
                                "Erase skipped!",
                                "Erase Done.",
                                "Partial Erase Done (areas with no algorithms skipped!)",
                                "Erase Failed!",
                                false};
  // All ranges are kept for the CRC comparison of smart re-flash; the unchanged list and the
  // counter start empty for this erase.
  std::vector<DownloadRange> ranges = FetchRanges();
  allRanges_ = ranges;
  unchanged_.clear();
  sectorsChecked_ = 0;
  const int result = Walk(kErase, std::move(ranges), &FlashEngine::EraseSectors);
  if (skipUnchanged_ && result == 0) {
    // For example, "Unchanged sectors skipped: 3 of 8".
    host_.OutputLine(
        fmt::format("Unchanged sectors skipped: {} of {}", unchanged_.size(), sectorsChecked_));
  }
  return result;
}

// The algorithm's erase time-out once per sector of the entry, capped.
uint32_t FlashEngine::ChipEraseTimeoutMs(const FlashAlgoEntry& entry) const {
  uint64_t sectors = 0;
  // The walk stops at a sector of zero size or one that does not advance, so a bad sector layout
  // cannot loop forever. For example, a 1000 ms erase time-out and 64 sectors give 64000 ms,
  // before WaitFor clamps it.
  for (uint64_t address = entry.start; address < uint64_t{entry.start} + entry.size;) {
    const SectorSpan sector = SectorAt(loader_.Device(), loader_.SectorRegions(), entry.start,
                                       static_cast<uint32_t>(address));
    if (sector.size == 0 || sector.End() <= address) break;
    address = sector.End();
    ++sectors;
  }
  return static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{loader_.Device().eraseTimeout} * std::max<uint64_t>(sectors, 1),
                         0xFFFFFFFFu));
}

FlashFailure FlashEngine::EraseEntry(int index) {
  const FlashAlgoEntry& entry = options_.algorithms[static_cast<std::size_t>(index)];
  // Progress for this entry runs over its size alone.
  progressTotal_ = entry.size;
  progressDone_ = 0;
  OpenProgress("Full Chip Erase: ");
  // Always through UnInit, load and Init.
  FlashFailure failure = EndAlgorithm(kFunctionErase);
  if (!failure.Failed()) failure = SwitchTo(index, kFunctionErase);
  // Without an EraseChip function in the algorithm, the entry is erased sector by sector.
  if (!failure.Failed() && loader_.Info().eraseChip != kAbsent) {
    ShowLine(entry.fileName);
    failure = CallExpectingZero(
        {"EraseChip", loader_.Info().eraseChip, {}, ChipEraseTimeoutMs(entry)}, {});
  } else if (!failure.Failed()) {
    failure = EraseSectorsIn(entry.start, entry.size);
  }
  if (!failure.Failed()) SetPosition(100);
  CloseProgress();
  return failure;
}

int FlashEngine::EraseFullChip() {
  current_ = -1;
  phase_ = FlashPhase::kChipErase;
  bool done = true;
  // Entries past kMaxAlgorithms or of size 0 are ignored, and the loop stops after the first entry
  // that fails.
  const std::size_t count = std::min<std::size_t>(options_.algoCount, kMaxAlgorithms);
  for (std::size_t i = 0; i < count && done; ++i) {
    if (options_.algorithms[i].size != 0) done = !Record(EraseEntry(static_cast<int>(i)));
  }
  // The last algorithm is unloaded even after a failure, and a failed UnInit also fails the chip
  // erase.
  done = !Record(EndAlgorithm(kFunctionErase)) && done;
  if (done) {
    host_.OutputLine("Full Chip Erase Done.");
    return 0;
  }
  ShowFailure("Full Chip Erase Failed!");
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Program

FlashFailure FlashEngine::WriteBuffer(const uint8_t* data, uint32_t count, FlashPlace place) {
  uint32_t address = loader_.Info().bufferAddress;
  while (count > 0) {
    // Pieces never cross a 4096-byte boundary: a buffer at 0x20000F00 with 0x400 bytes is sent as
    // 0x100 bytes up to 0x20001000, then 0x300 bytes.
    const uint32_t piece = std::min(kBoundary - address % kBoundary, count);
    // After the link is lost, nothing is sent and status 1 stands in as the failure.
    const int status = targetLost_ ? 1 : target_.WriteBlock(address, data, piece);
    if (status != 0) return BufferLost(status, place);
    address += piece;
    data += piece;
    count -= piece;
  }
  return {};
}

// Each page may take the device's program time-out.
FlashEngine::Routine FlashEngine::ProgramPageRoutine(uint32_t pageAddress) const {
  return {"ProgramPage",
          loader_.Info().programPage,
          {"page", pageAddress},
          loader_.Device().programTimeout};
}

// Through the pipeline when it has buffers, else the page's buffer write and then its
// ProgramPage.
FlashFailure FlashEngine::FlushPage(uint32_t pageAddress, uint32_t fillEnd) {
  // The whole page buffer is written, whatever fillEnd is.
  const std::vector<uint8_t>& buffer = pages_.Buffer();
  const FlashPlace place{"page", pageAddress};
  if (overlapped_) {
    // No page enters the pipeline once the link is lost.
    if (targetLost_) return BufferLost(1, place);
    return FailureOf(pipeline_.Put(pageAddress, fillEnd, buffer));
  }
  if (FlashFailure failure =
          WriteBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()), place);
      failure.Failed()) {
    return failure;
  }
  return CallExpectingZero(ProgramPageRoutine(pageAddress),
                           {pageAddress, fillEnd, loader_.Info().bufferAddress});
}

FlashFailure FlashEngine::BufferLost(int status, FlashPlace place) {
  FlashFailure failure{FlashTrouble::kLink, phase_, "page buffer write", place};
  // The text read before LoseTarget tells apart a write never sent from one that the adapter
  // rejected.
  failure.link = targetLost_ ? "not sent: an earlier exchange with the adapter failed"
                             : target_.LastTrouble().text;
  LoseTarget(status);
  return failure;
}

// Page buffers for the pipeline between the algorithm and its stack, when the adapter takes
// block writes while a routine runs and two fit.
void FlashEngine::ResetPipeline() {
  const FlashAlgoInfo& info = loader_.Info();
  const auto bufferBytes = static_cast<uint32_t>(pages_.Buffer().size());
  // The min keeps this from wrapping: a stack size larger than the stack top gives a bottom of 0.
  const uint32_t stackBottom = info.stackTop - std::min(info.stackSize, info.stackTop);
  const uint32_t slots =
      target_.WritesBesideRoutine()
          ? PagePipeline::SlotsFitting(info.bufferAddress, bufferBytes, stackBottom)
          : 0;
  // Overlapping needs at least two slots, so one buffer can be written while another is
  // programmed.
  overlapped_ = slots >= 2;
  // The page address does not change the wait, so page 0 gives the ProgramPage wait for every
  // page.
  pipeline_.Reset(info.bufferAddress, bufferBytes, slots, WaitFor(ProgramPageRoutine(0)));
}

FlashFailure FlashEngine::FailureOf(const PagePipeline::Outcome& outcome) {
  const Routine routine = ProgramPageRoutine(outcome.page);
  switch (outcome.failed) {
    case PagePipeline::Step::kNone:
      return {};
    case PagePipeline::Step::kBufferWrite:
      return BufferLost(outcome.status, routine.place);
    case PagePipeline::Step::kProgramLink:
      return RoutineLost(routine, outcome.status, WaitFor(routine));
    case PagePipeline::Step::kProgramResult:
      // ProgramPage ended, but a failed clean-up after it still marks the link as lost; the
      // routine's R0 is then checked as usual.
      if (outcome.cleanupStatus != 0) LoseTarget(outcome.cleanupStatus);
      return Returned(routine, outcome.result);
  }
  // Only reached for a step value outside those listed.
  return {};
}

// The pages still in the pipeline are programmed and their results read.
FlashFailure FlashEngine::FinishProgramming() {
  if (pipeline_.Idle()) return {};
  if (targetLost_) {
    // Pages still in flight after a loss are dropped without a new failure; the step that lost the
    // link has already reported it.
    pipeline_.Abandon();
    return {};
  }
  return FailureOf(pipeline_.Drain());
}

FlashEngine::PartResult FlashEngine::ProgramData(DownloadRange part) {
  FlashFailure failure;
  // The callback keeps the flush failure so it can be recorded after Put returns false.
  const auto program = [&](uint32_t page, uint32_t fillEnd) {
    failure = FlushPage(page, fillEnd);
    return !failure.Failed();
  };
  const uint32_t pageSize = loader_.PageSize();
  while (part.length > 0) {
    ShowLine(AddressText(part.start));
    const uint32_t algoStart = options_.algorithms[static_cast<std::size_t>(current_)].start;
    // Pages are aligned to the algorithm's start: with pageSize 256, algoStart 0x08000000 and
    // part.start 0x08000010, 240 bytes fit in this page.
    const uint32_t inPage = pageSize - (part.start - algoStart) % pageSize;
    const uint32_t count = std::min(inPage, part.length);
    // Put may program a full page through the callback before it returns.
    if (!pages_.Put(part.start, part.data, count, program)) {
      Record(failure);
      return PartResult::kFailed;
    }
    AddDone(count);
    part.Advance(count);
  }
  return PartResult::kDone;
}

int FlashEngine::ProgramRanges() {
  static const Operation kProgram{kProgramLabel,
                                  kFunctionProgram,
                                  FlashPhase::kProgram,
                                  "Programming skipped!",
                                  "Programming Done.",
                                  "Partial Programming Done (areas with no algorithms skipped!)",
                                  "Programming Failed!",
                                  false};
  return WalkChanged(kProgram, &FlashEngine::ProgramData);
}

// ---------------------------------------------------------------------------------------------
// Verify

FlashEngine::PartResult FlashEngine::VerifyByReadBack(DownloadRange part) {
  std::vector<uint8_t> read;
  bool differs = false;
  while (part.length > 0) {
    const uint32_t count = std::min(kReadBackPiece, part.length);
    read.resize(count);
    // After a loss, the read is not sent and status 1 stands in as the failure.
    const int status = targetLost_ ? 1 : target_.ReadMemory(part.start, read.data(), count);
    if (status != 0) {
      FlashFailure failure{FlashTrouble::kLink, phase_, "read-back", {"range", part.start}};
      failure.link = targetLost_ ? "not sent: an earlier exchange with the adapter failed"
                                 : target_.LastTrouble().text;
      // An abort skips Walk's ending, so the failure is recorded, the bar closed and the report
      // printed here.
      Record(failure);
      LoseTarget(status);
      CloseProgress();
      ShowFailure(kVerifyFailed);
      return PartResult::kAbort;
    }
    for (uint32_t i = 0; i < count; ++i) {
      if (read[i] == part.data[i]) continue;
      differs = true;
      // mismatches_ counts over the whole verify, so the 101st differing byte aborts it.
      if (++mismatches_ > kMaxShownMismatches) {
        host_.OutputLine("Too many errors to display !");
        CloseProgress();
        return PartResult::kAbort;
      }
      host_.OutputLine(
          fmt::format("Contents missmatch at: {:08X}H  (Flash={:02X}H  "
                      "Required={:02X}H) !",
                      part.start + i, read[i], part.data[i]));
    }
    AddDone(count);
    // For example, 5000 bytes done of 20000 shows "25 %"; the max keeps a total of 0 from dividing
    // by zero.
    ShowLine(fmt::format("{} %", progressDone_ * 100 / std::max<uint64_t>(progressTotal_, 1)));
    part.Advance(count);
  }
  // A part with differences stops the walk as failed.
  return differs ? PartResult::kFailed : PartResult::kDone;
}

// One CRC routine call per part (the algorithm's, or the built-in one the loader adds) instead
// of sending the image again; only a part whose CRC differs is read back byte for byte, to name
// its differences.
FlashEngine::PartResult FlashEngine::VerifyByCrc(DownloadRange part) {
  uint32_t crc = 0;
  const FlashFailure failure =
      Call({"CalculateCRC", loader_.Info().calculateCrc, {"range", part.start}},
           {kCrcInitial, part.start, part.length, kCrcPolynomial}, crc);
  // A failed call or a CRC mismatch falls back to reading back; after a lost link, the read-back
  // aborts at once.
  if (!failure.Failed() && crc == Crc32MsbFirst(kCrcInitial, {part.data, part.length})) {
    AddDone(part.length);
    ShowLine(fmt::format("{} %", progressDone_ * 100 / std::max<uint64_t>(progressTotal_, 1)));
    return PartResult::kDone;
  }
  return VerifyByReadBack(part);
}

int FlashEngine::VerifyRanges() {
  static const Operation kVerify{kVerifyLabel,
                                 kFunctionVerify,
                                 FlashPhase::kVerify,
                                 "Verify skipped!",
                                 "Verify OK.",
                                 "Partial Verify OK (areas with no algorithms skipped!)",
                                 kVerifyFailed,
                                 true};
  // Mismatches are counted from zero for each verify.
  mismatches_ = 0;
  return WalkChanged(kVerify, &FlashEngine::VerifyByCrc);
}

// ---------------------------------------------------------------------------------------------
// Reset and run, and the whole download

// A failed start after a good download is a failure of its own: the flash holds the image, but
// the application does not run.
int FlashEngine::ResetAndRun() {
  const int status = host_.ResetAndRun();
  if (status != 0) {
    // An empty trouble text gets a default cause.
    const std::string cause = target_.LastTrouble().text;
    host_.OutputLine(kResetAndRunFailed +
                     (cause.empty() ? std::string("the target did not start") : cause));
    host_.RecordError(static_cast<uint32_t>(status));
    return 1;
  }
  host_.OutputLine("Application running ...\n");
  return 0;
}

int FlashEngine::FlashDownload() {
  const uint32_t flash = options_.flashOptions;
  // None of the four operations selected only warns, and the download counts as done.
  if ((flash & (kFlashErase | kFlashProgram | kFlashVerify | kFlashResetAndRun)) == 0) {
    host_.ShowMessage("No Flash Operation Selected.", "ULINK - Cortex-M Warning", platform::MB_OK);
    return 0;
  }
  const bool fullChip = (flash & kFlashEraseFullChip) != 0;
  // Smart re-flash needs a range erase, because unchanged_ is filled only while sectors are erased
  // one by one.
  skipUnchanged_ = (flash & kFlashSkipUnchanged) != 0 && (flash & kFlashErase) != 0 && !fullChip;
  blankCheckFirst_ = (flash & kFlashBlankCheckFirst) != 0;
  partial_ = false;
  // Phases run in the order erase, program, verify, and the first failed phase skips the rest.
  if ((flash & kFlashErase) != 0 && (fullChip ? EraseFullChip() : EraseRanges()) != 0) return 1;
  if ((flash & kFlashProgram) != 0 && ProgramRanges() != 0) return 1;
  if ((flash & kFlashVerify) != 0 && VerifyRanges() != 0) return 1;
  // Part of the image is not in flash: the application is not started on it.
  if (partial_) return 1;
  // Reset and run happens only after every selected phase has succeeded over the whole image.
  if ((flash & kFlashResetAndRun) != 0) return ResetAndRun();
  return 0;
}

}  // namespace nvkit::nvprobe
