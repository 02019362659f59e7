/*
 * Turns GDB's Z/z packets into records of a BreakpointBook, keeping a map from GDB's (type,
 * address, kind) triple to each record so that a later z can find it. Insert checks capacity
 * before adding: watchpoints always need a comparator, code breakpoints need one only below
 * kRamStart, and each group is counted against its own limit. Duplicate inserts and removals of
 * absent points both answer OK. WatchStopField maps a record number back to a stop-reply field,
 * and Clear empties the book and the map together.
 */
#include "gdbserver/point_packets.h"

#include <fmt/format.h>

#include "gdbserver/error_replies.h"

namespace nvkit::host::gdb {

namespace {

// Type 4, an access watchpoint, has no constant here; AccessOf maps it, like any other unlisted
// type, to read-write.
constexpr int kSoftwareBreakpoint = 0;
constexpr int kHardwareBreakpoint = 1;
constexpr int kWriteWatch = 2;
constexpr int kReadWatch = 3;
// Code breakpoints from here up are software breakpoints.
constexpr uint32_t kRamStart = 0x20000000;

uint16_t AccessOf(int type) {
  if (type == kWriteWatch) return AG_ACCESS_WRITE;
  if (type == kReadWatch) return AG_ACCESS_READ;
  return AG_ACCESS_READ_WRITE;
}

const char* StopFieldName(uint16_t access) {
  if (access == AG_ACCESS_WRITE) return "watch";
  if (access == AG_ACCESS_READ) return "rwatch";
  return "awatch";
}

// Watches (type 2 and up) always need a comparator. A breakpoint at 0x08000100 needs one and one
// at 0x20000100 does not, whether its Z type is 0 or 1.
bool NeedsComparator(int type, uint32_t address) {
  return type >= kWriteWatch || address < kRamStart;
}

}  // namespace

std::string PointPackets::Handle(std::string_view packet) {
  // substr(1) drops the Z/z letter; any first letter other than Z is handled as a removal.
  const auto request = ParsePointRequest(packet.substr(1));
  if (!request) return kMalformed;
  return packet.front() == 'Z' ? Insert(*request) : Remove(*request);
}

uint32_t PointPackets::CountOf(bool watches) const {
  uint32_t count = 0;
  for (const auto& [key, record] : points_) {
    const auto& [type, address, kind] = key;
    // Only recorded points that occupy a comparator of the asked group are counted, so breakpoints
    // in RAM never use up a slot.
    if ((type >= kWriteWatch) == watches && NeedsComparator(type, address)) ++count;
  }
  return count;
}

// The driver would refuse the run later; refusing the insert lets GDB say which point failed.
bool PointPackets::Fits(const PointRequest& request) const {
  const bool watch = request.type >= kWriteWatch;
  if (watch && !WatchableRange(request.address, request.kind)) return false;
  if (!NeedsComparator(request.type, request.address)) return true;
  // With 2 watch comparators and two watches already recorded, a third watch is refused here.
  return CountOf(watch) < (watch ? watchComparators_ : breakComparators_);
}

std::string PointPackets::Insert(const PointRequest& request) {
  const Key key{request.type, request.address, request.kind};
  // GDB may insert the same point again; it stays one record.
  if (points_.contains(key)) return "OK";
  if (!Fits(request)) return kPointRefused;
  const AgBreakpoint* record = nullptr;
  if (request.type == kSoftwareBreakpoint || request.type == kHardwareBreakpoint) {
    // Types 0 and 1 become the same break record; the Z type matters only to the key and to the
    // comparator count.
    record = book_.AddBreak(request.address, 1);
  } else {
    record = book_.AddWatch(WatchSpec{request.address, request.kind, AccessOf(request.type), {}});
  }
  // The book can still refuse. In that case nothing enters the map, so a later z finds nothing and
  // answers OK.
  if (record == nullptr) return kPointRefused;
  points_[key] = record;
  return "OK";
}

std::string PointPackets::Remove(const PointRequest& request) {
  const auto it = points_.find(Key{request.type, request.address, request.kind});
  // Removing what is not there leaves nothing behind, which is what GDB wants.
  if (it == points_.end()) return "OK";
  // it->second is the only handle to the book's record, so the record is removed from the book
  // before the map entry is erased.
  book_.Remove(it->second);
  points_.erase(it);
  return "OK";
}

std::string PointPackets::WatchStopField(int number) const {
  const AgBreakpoint* record = book_.Find(number);
  // Only access records produce a field. A breakpoint stop or an unknown number gives "", leaving
  // the stop reply plain.
  if (record == nullptr || (record->flags & AG_BP_KIND_MASK) != AG_BP_ACCESS) return "";
  return fmt::format("{}:{:x};", StopFieldName(record->accessKind), record->address);
}

void PointPackets::Clear() {
  book_.DeleteAll();
  points_.clear();
}

}  // namespace nvkit::host::gdb
