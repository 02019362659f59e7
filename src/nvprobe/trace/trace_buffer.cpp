/*
 * Keeps the trace records in one heap array that Create allocates and Free releases, with records
 * appended at the write position and read relative to the read position, alongside the core clock,
 * per-exception statistics and DWT counter overflow counts. Every function holds the same mutex
 * for its whole body, so each single call sees a consistent buffer; a count taken by one call may
 * be stale by the next, which Record's own bounds check covers.
 */
#include "trace/trace_buffer.h"

#include <new>

namespace nvkit::nvprobe {

int TraceBuffer::Create(uint32_t coreClock, std::size_t externalInterrupts) {
  std::lock_guard guard(lock_);
  // The trailing () zeroes every record, and nothrow makes a failed allocation leave records_ null
  // instead of throwing, which the next line turns into status 1.
  records_.reset(new (std::nothrow) TraceRecord[kTraceRecordCapacity]());
  if (!records_) return 1;
  readPosition_ = 0;
  writePosition_ = 0;
  coreClock_ = coreClock;
  // One statistic per exception number, all "not seen"; SetUpTrace passes 32 external interrupts,
  // giving 48 entries.
  exceptions_.assign(kSystemExceptionCount + externalInterrupts, ExceptionStatistic{});
  counterOverflows_.fill(0);
  return 0;
}

void TraceBuffer::Free() {
  std::lock_guard guard(lock_);
  records_.reset();
  readPosition_ = 0;
  writePosition_ = 0;
  exceptions_.clear();
}

bool TraceBuffer::Exists() const {
  std::lock_guard guard(lock_);
  return records_ != nullptr;
}

uint32_t TraceBuffer::CoreClock() const {
  std::lock_guard guard(lock_);
  return coreClock_;
}

double TraceBuffer::Seconds(uint64_t cycles) const {
  std::lock_guard guard(lock_);
  // A zero clock would divide by zero; otherwise 48000000 cycles at a 48000000 Hz clock give 1.0
  // second.
  return coreClock_ == 0 ? 0.0 : static_cast<double>(cycles) / coreClock_;
}

std::size_t TraceBuffer::RecordCount() const {
  std::lock_guard guard(lock_);
  return writePosition_ - readPosition_;
}

TraceRecord TraceBuffer::Record(std::size_t index) const {
  std::lock_guard guard(lock_);
  // The index counts from readPosition_; a missing buffer and an index at or past the count both
  // give an all-zero record.
  if (!records_ || index >= writePosition_ - readPosition_) return {};
  return records_[readPosition_ + index];
}

bool TraceBuffer::Append(const TraceRecord& record) {
  std::lock_guard guard(lock_);
  // Writes never wrap: once writePosition_ reaches 65536 records (2 MB of 32-byte records),
  // appends fail until Restart or Create.
  if (!records_ || writePosition_ >= kTraceRecordCapacity) return false;
  records_[writePosition_++] = record;
  return true;
}

void TraceBuffer::Restart() {
  std::lock_guard guard(lock_);
  readPosition_ = 0;
  writePosition_ = 0;
}

std::vector<ExceptionStatistic> TraceBuffer::Exceptions() const {
  std::lock_guard guard(lock_);
  return exceptions_;
}

void TraceBuffer::SetException(std::size_t number, const ExceptionStatistic& statistic) {
  std::lock_guard guard(lock_);
  // Exception numbers past the table are ignored.
  if (number < exceptions_.size()) exceptions_[number] = statistic;
}

void TraceBuffer::ResetExceptionStatistics() {
  std::lock_guard guard(lock_);
  // Keeps the table's size and resets each entry.
  exceptions_.assign(exceptions_.size(), ExceptionStatistic{});
}

uint32_t TraceBuffer::CounterOverflows(std::size_t counter) const {
  std::lock_guard guard(lock_);
  // Counter indices from 5 upwards read as 0.
  return counter < counterOverflows_.size() ? counterOverflows_[counter] : 0;
}

void TraceBuffer::AddCounterOverflow(std::size_t counter) {
  std::lock_guard guard(lock_);
  // Out-of-range counters are ignored.
  if (counter < counterOverflows_.size()) ++counterOverflows_[counter];
}

void TraceBuffer::ClearCounterOverflows(std::size_t counter) {
  std::lock_guard guard(lock_);
  // Out-of-range counters are ignored.
  if (counter < counterOverflows_.size()) counterOverflows_[counter] = 0;
}

}  // namespace nvkit::nvprobe
