// Pages programmed while the next ones cross the link, for adapters that take block writes while
// a routine runs and answer in the order of the requests. The page buffers are a ring of slots
// in the algorithm's RAM: a page is sent into a free slot; once every slot but one holds a page,
// the oldest page waiting is started, after its buffer's status and the result of the page
// before it have been read. So the flash programs one page while the next crosses the link, and
// the host never waits a round trip between a page's data and its ProgramPage. Replies are read
// in request order; the first failure read ends the pipeline (nothing after it is started) and
// is returned with its page.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <utility>

#include "flash/flash_target.h"

namespace nvkit::nvprobe {

// A block sent beside a routine is one transfer: at most this, never across a multiple of it.
inline constexpr uint32_t kPipelineTransfer = 1024;

class PagePipeline {
 public:
  enum class Step : uint8_t {
    kNone,
    kBufferWrite,    // the page's data did not reach its buffer
    kProgramLink,    // ProgramPage could not be started or its reply was lost
    kProgramResult,  // ProgramPage answered with a result that means failure
  };
  struct Outcome {
    Step failed = Step::kNone;
    uint32_t page = 0;
    int status = 0;       // the port's status of a failed exchange
    uint32_t result = 0;  // kProgramResult: ProgramPage's R0
    // After kProgramResult: the status of the exchange that failed while the replies still due
    // were read (0: the link stayed in step).
    int cleanupStatus = 0;

    bool Failed() const { return failed != Step::kNone; }
  };
  // The call registers of ProgramPage for a page, its fill end and its buffer.
  using ProgramCall =
      std::function<const RgARMCM&(uint32_t page, uint32_t fillEnd, uint32_t buffer)>;

  PagePipeline(FlashTarget& target, ProgramCall programCall)
      : target_(target), programCall_(std::move(programCall)) {}

  // How many buffers of `bufferBytes` fit from `bufferAddress` up to `limit`, at most kMaxSlots;
  // fewer than two leave nothing to overlap.
  static uint32_t SlotsFitting(uint32_t bufferAddress, uint32_t bufferBytes, uint32_t limit);
  static constexpr uint32_t kMaxSlots = 3;

  // A new algorithm: its buffers, and how long ProgramPage may take. Nothing may be outstanding.
  void Reset(uint32_t bufferAddress, uint32_t bufferBytes, uint32_t slots, uint32_t waitMs);
  // Sends the page into a free buffer and starts what may start.
  Outcome Put(uint32_t page, uint32_t fillEnd, std::span<const uint8_t> data);
  // Starts every page waiting and reads the last result: afterwards nothing is outstanding.
  Outcome Drain();
  bool Idle() const { return waiting_.empty() && !programming_; }
  // After a lost link: forgets what is outstanding, nothing more is read.
  void Abandon();

 private:
  struct Waiting {
    uint64_t sequence;
    uint32_t page;
    uint32_t fillEnd;
    uint32_t buffer;
  };
  struct Sent {
    bool routine;
    uint64_t sequence;  // of the page it belongs to
    uint32_t page;
  };

  // Reads the replies up to the oldest waiting page's buffer status and the result of the page
  // being programmed, then starts the waiting page.
  Outcome StartOldest();
  // Reads the replies due up to the last of page `sequence`'s (later pages' stay unread).
  Outcome ReadUpTo(uint64_t sequence);
  Outcome ReadProgramResult(uint32_t page);
  Outcome Fail(Step step, uint32_t page, int status);

  FlashTarget& target_;
  ProgramCall programCall_;
  uint32_t bufferAddress_ = 0;
  uint32_t bufferBytes_ = 0;
  uint32_t slots_ = 0;
  uint32_t nextSlot_ = 0;
  uint32_t waitMs_ = 0;
  uint64_t sequence_ = 0;
  std::deque<Waiting> waiting_;
  bool programming_ = false;
  std::deque<Sent> sent_;  // requests whose replies are due, in order
};

}  // namespace nvkit::nvprobe
