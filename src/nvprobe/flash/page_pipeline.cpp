#include "flash/page_pipeline.h"

#include <algorithm>

namespace nvkit::nvprobe {

uint32_t PagePipeline::SlotsFitting(uint32_t bufferAddress, uint32_t bufferBytes, uint32_t limit) {
  if (bufferBytes == 0 || limit <= bufferAddress) return 0;
  return std::min((limit - bufferAddress) / bufferBytes, kMaxSlots);
}

void PagePipeline::Reset(uint32_t bufferAddress, uint32_t bufferBytes, uint32_t slots,
                         uint32_t waitMs) {
  bufferAddress_ = bufferAddress;
  bufferBytes_ = bufferBytes;
  slots_ = std::max(slots, 1u);
  waitMs_ = waitMs;
  nextSlot_ = 0;
  Abandon();
}

void PagePipeline::Abandon() {
  waiting_.clear();
  sent_.clear();
  programming_ = false;
}

PagePipeline::Outcome PagePipeline::Fail(Step step, uint32_t page, int status) {
  Abandon();
  Outcome outcome;
  outcome.failed = step;
  outcome.page = page;
  outcome.status = status;
  return outcome;
}

PagePipeline::Outcome PagePipeline::Put(uint32_t page, uint32_t fillEnd,
                                        std::span<const uint8_t> data) {
  // The pages in the buffers are the one programming and those waiting, fewer than the slots:
  // the next slot's page has been programmed and its result read.
  const uint32_t buffer = bufferAddress_ + nextSlot_ * bufferBytes_;
  nextSlot_ = (nextSlot_ + 1) % slots_;
  const uint64_t sequence = ++sequence_;
  const auto count = static_cast<uint32_t>(data.size());
  for (uint32_t done = 0; done < count;) {
    const uint32_t at = buffer + done;
    const uint32_t piece = std::min(kPipelineTransfer - at % kPipelineTransfer, count - done);
    if (const int status = target_.SendBlock(at, data.data() + done, piece); status != 0) {
      return Fail(Step::kBufferWrite, page, status);
    }
    sent_.push_back({false, sequence, page});
    done += piece;
  }
  waiting_.push_back({sequence, page, fillEnd, buffer});
  // Every slot but one is taken: the oldest page waiting goes to the flash.
  if (waiting_.size() + 1 >= slots_) return StartOldest();
  return {};
}

PagePipeline::Outcome PagePipeline::Drain() {
  while (!waiting_.empty()) {
    if (Outcome started = StartOldest(); started.Failed()) return started;
  }
  return ReadUpTo(sequence_);
}

PagePipeline::Outcome PagePipeline::StartOldest() {
  const Waiting next = waiting_.front();
  if (Outcome read = ReadUpTo(next.sequence); read.Failed()) return read;
  waiting_.pop_front();
  const RgARMCM& registers = programCall_(next.page, next.fillEnd, next.buffer);
  if (const int status = target_.StartRoutine(registers, waitMs_); status != 0) {
    return Fail(Step::kProgramLink, next.page, status);
  }
  sent_.push_back({true, next.sequence, next.page});
  programming_ = true;
  return {};
}

// Replies come in request order: a buffer status of an earlier page, the result of the page
// programming, then later pages' buffer statuses, which are left for later.
PagePipeline::Outcome PagePipeline::ReadUpTo(uint64_t sequence) {
  while (!sent_.empty() && (sent_.front().routine || sent_.front().sequence <= sequence)) {
    const Sent front = sent_.front();
    sent_.pop_front();
    if (front.routine) {
      programming_ = false;
      if (Outcome result = ReadProgramResult(front.page); result.Failed()) return result;
    } else if (const int status = target_.FinishBlock(); status != 0) {
      return Fail(Step::kBufferWrite, front.page, status);
    }
  }
  return {};
}

PagePipeline::Outcome PagePipeline::ReadProgramResult(uint32_t page) {
  uint32_t r0 = 0;
  if (const int status = target_.FinishRoutine(r0); status != 0) {
    return Fail(Step::kProgramLink, page, status);
  }
  if (r0 == 0) return {};
  Outcome outcome;
  outcome.failed = Step::kProgramResult;
  outcome.page = page;
  outcome.result = r0;
  // The buffers sent beside it are answered all the same: read, the link stays in step.
  for (; !sent_.empty() && outcome.cleanupStatus == 0; sent_.pop_front()) {
    outcome.cleanupStatus = target_.FinishBlock();
  }
  Abandon();
  return outcome;
}

}  // namespace nvkit::nvprobe
