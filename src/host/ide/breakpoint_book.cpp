/*
 * Keeps the breakpoint records in a std::list, whose elements never move. The driver can therefore
 * hold pointers into it, and conditions_ can key each record's condition by the record's address.
 * Every change to the list ends in Relink, which rebuilds the previous/next chain in definition
 * order and stores the first record, or null, as the session's head. Execution breakpoints are
 * announced to the driver through BreakFunction when added and when deleted. The destructor clears
 * the head, so the driver keeps no pointer into freed records.
 */
#include "ide/breakpoint_book.h"

#include <bit>

namespace nvkit::host {

namespace {

constexpr uint32_t kLargestWatch = 0x8000;

}  // namespace

bool WatchableRange(uint32_t address, uint32_t size) {
  // Example: size 8 at 0x20000008 passes and at 0x20000004 fails; sizes 0 and 0x10000 always fail.
  return size != 0 && size <= kLargestWatch && std::has_single_bit(size) && address % size == 0;
}

BreakpointBook::~BreakpointBook() {
  session_.BreakpointHead() = nullptr;
}

AgBreakpoint* BreakpointBook::Append(const AgBreakpoint& record) {
  AgBreakpoint& added = records_.emplace_back(record);
  // Each Append takes the next number, so deleting a record does not free its number for the next
  // one.
  added.number = nextNumber_++;
  Relink();
  return &added;
}

void BreakpointBook::Relink() {
  AgBreakpoint* previous = nullptr;
  for (AgBreakpoint& record : records_) {
    record.previous = previous;
    record.next = nullptr;
    if (previous != nullptr) previous->next = &record;
    previous = &record;
  }
  session_.BreakpointHead() = records_.empty() ? nullptr : &records_.front();
}

const AgBreakpoint* BreakpointBook::AddBreak(uint32_t address, uint32_t count) {
  AgBreakpoint record{};
  record.flags = AG_BP_EXECUTION | AG_BP_ENABLED;
  record.address = address;
  // A count of 0 is taken as 1, meaning stop at the first hit.
  record.count = count == 0 ? 1 : count;
  AgBreakpoint* added = Append(record);
  session_.BreakpointInfo(AG_BPINFO_SET, address);
  // A null result means the driver refused the breakpoint, so the record just appended, the last
  // in the list, is dropped again and the chain rebuilt.
  if (session_.BreakFunction(AG_BREAK_ADDED, added) == nullptr) {
    records_.pop_back();
    Relink();
    return nullptr;
  }
  return added;
}

const AgBreakpoint* BreakpointBook::AddWatch(const WatchSpec& watch) {
  AgBreakpoint record{};
  record.flags = AG_BP_ACCESS | AG_BP_ENABLED;
  record.address = watch.address;
  record.accessSize = watch.size;
  record.accessKind = watch.kind;
  record.count = 1;
  AgBreakpoint* added = Append(record);
  if (watch.value) AttachCondition(*added, *watch.value);
  return added;
}

void BreakpointBook::AttachCondition(AgBreakpoint& record, uint32_t value) {
  Condition& condition = conditions_[&record];
  // The three nodes live in the map entry of this record, so they stay at fixed addresses and the
  // pointers between them stay valid while the record lives.
  condition[1] = AgExpression{AG_EXPR_MEMORY, nullptr, nullptr, record.address};
  condition[2] = AgExpression{AG_EXPR_CONSTANT, nullptr, nullptr, value};
  condition[0] = AgExpression{AG_EXPR_EQUAL, &condition[1], &condition[2], 0};
  record.condition = &condition[0];
  record.matchFlags |= AG_BP_VALUE_MATCH;
  record.watchedSource = record.address;
  record.matchValue = value;
}

std::list<AgBreakpoint>::iterator BreakpointBook::Erase(std::list<AgBreakpoint>::iterator it) {
  // Only execution records are announced on deletion, matching AddBreak, the only path that
  // announces them on addition.
  if ((it->flags & AG_BP_KIND_MASK) == AG_BP_EXECUTION) {
    session_.BreakFunction(AG_BREAK_DELETED, &*it);
  }
  // The condition is dropped before the record, so no entry stays keyed by a freed address.
  conditions_.erase(&*it);
  return records_.erase(it);
}

uint32_t BreakpointBook::Delete(uint32_t address) {
  uint32_t removed = 0;
  // Erase returns the following iterator, so all records at the address go in one pass, and Relink
  // runs once at the end.
  for (auto it = records_.begin(); it != records_.end();) {
    if (it->address != address) {
      ++it;
      continue;
    }
    it = Erase(it);
    ++removed;
  }
  Relink();
  return removed;
}

void BreakpointBook::Remove(const AgBreakpoint* record) {
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if (&*it != record) continue;
    Erase(it);
    Relink();
    return;
  }
}

bool BreakpointBook::PassHit(uint32_t address) {
  for (AgBreakpoint& record : records_) {
    if ((record.flags & AG_BP_KIND_MASK) != AG_BP_EXECUTION ||
        (record.flags & AG_BP_ENABLED) == 0 || record.address != address) {
      continue;
    }
    // Only the first matching record counts. Example: a count of 3 lets two hits pass and stops at
    // the third.
    if (record.count <= 1) return false;
    --record.count;
    return true;
  }
  return false;
}

uint32_t BreakpointBook::DeleteAll() {
  // The driver is told to drop everything in one call rather than record by record.
  session_.BreakpointInfo(AG_BPINFO_KILL_ALL, 0);
  const auto count = static_cast<uint32_t>(records_.size());
  conditions_.clear();
  records_.clear();
  Relink();
  return count;
}

std::vector<const AgBreakpoint*> BreakpointBook::Records() const {
  std::vector<const AgBreakpoint*> list;
  for (const AgBreakpoint& record : records_) list.push_back(&record);
  return list;
}

const AgBreakpoint* BreakpointBook::Find(int number) const {
  for (const AgBreakpoint& record : records_) {
    if (record.number == number) return &record;
  }
  return nullptr;
}

}  // namespace nvkit::host
