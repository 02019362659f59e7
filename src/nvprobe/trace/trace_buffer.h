// The trace record buffer of a session with trace enabled: 2 MB of fixed-size records between a
// read and a write position, the time base, the exception statistics and the event counters'
// overflow counts. It lives from a connect with trace enabled until disconnect. Every member
// function takes the trace lock itself, so the windows and the session may call it from their own
// threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace nvkit::nvprobe {

// Record kinds; each is also its bit in the record window's kind mask.
enum TraceRecordKind : uint16_t {
  kTraceCounterEvent = 0x002,
  kTraceException = 0x004,
  kTracePcSample = 0x080,
  kTraceDataRead = 0x100,
  kTraceDataWrite = 0x200,
  kTraceItmEvent = 0x400,
};
inline constexpr uint16_t kTraceAllKinds = 0x786;

// One record as laid out in the buffer.
struct TraceRecord {
  uint16_t kind = 0;     // a TraceRecordKind
  uint8_t overflow = 0;  // trace data was lost before this record
  uint8_t delayed = 0;   // its timestamp came late
  uint32_t number = 0;   // exception number, ITM stimulus port or counter bits
  uint32_t address = 0;
  uint32_t data = 0;
  uint32_t pc = 0;
  uint32_t reserved = 0;
  uint64_t cycles = 0;  // core cycles since the time base
};
static_assert(sizeof(TraceRecord) == 32);

// Statistics of one exception number; times in seconds, -1 while not yet seen.
struct ExceptionStatistic {
  uint64_t count = 0;
  double totalTime = 0;
  double minTimeIn = -1;
  double maxTimeIn = -1;
  double minTimeOut = -1;
  double maxTimeOut = -1;
  double firstTime = -1;
  double lastTime = -1;
};

inline constexpr std::size_t kTraceBufferBytes = 0x200000;
inline constexpr std::size_t kTraceRecordCapacity = kTraceBufferBytes / sizeof(TraceRecord);
inline constexpr std::size_t kSystemExceptionCount = 16;
// The DWT event counters in register order: CPI, exception overhead, sleep, load-store, folded.
inline constexpr std::size_t kDwtEventCounterCount = 5;

class TraceBuffer {
 public:
  TraceBuffer() = default;
  TraceBuffer(const TraceBuffer&) = delete;
  TraceBuffer& operator=(const TraceBuffer&) = delete;

  // Obtains and zeroes the buffer and resets positions, time base, statistics and counters.
  // 0, or 1 when the memory cannot be obtained (the buffer then does not exist).
  int Create(uint32_t coreClock, std::size_t externalInterrupts);
  // Disconnect: releases the memory.
  void Free();
  bool Exists() const;

  uint32_t CoreClock() const;
  // Seconds since the time base for a cycle count (0 when the core clock is unknown).
  double Seconds(uint64_t cycles) const;

  // Records between the read and the write position.
  std::size_t RecordCount() const;
  // The record `index` places after the read position; a zero record when out of range.
  TraceRecord Record(std::size_t index) const;
  // Appends at the write position; false when the buffer is full or does not exist.
  bool Append(const TraceRecord& record);
  // Empties the list: read and write positions restart at the current time base.
  void Restart();

  // One entry per exception number: the 16 system exceptions, then the external interrupts.
  std::vector<ExceptionStatistic> Exceptions() const;
  void SetException(std::size_t number, const ExceptionStatistic& statistic);
  // Count 0 and every time "not seen" for all exception numbers.
  void ResetExceptionStatistics();

  // Overflows of a DWT event counter (8-bit register: each overflow is worth 256).
  uint32_t CounterOverflows(std::size_t counter) const;
  void AddCounterOverflow(std::size_t counter);
  void ClearCounterOverflows(std::size_t counter);

 private:
  mutable std::mutex lock_;
  std::unique_ptr<TraceRecord[]> records_;
  std::size_t readPosition_ = 0;
  std::size_t writePosition_ = 0;
  uint32_t coreClock_ = 0;
  std::vector<ExceptionStatistic> exceptions_;
  std::array<uint32_t, kDwtEventCounterCount> counterOverflows_{};
};

}  // namespace nvkit::nvprobe
