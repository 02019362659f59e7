// The IDE's breakpoint list: records the driver reads through the head pointer it was handed,
// kept in the order they were defined, and their attribute bits set through AG_BpInfo /
// AG_BreakFunc as the IDE does.
#pragma once

#include <nvkit/agdi.h>

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <vector>

#include "ide/ide_session.h"

namespace nvkit::host {

struct WatchSpec {
  uint32_t address = 0;
  uint32_t size = 4;
  uint16_t kind = AG_ACCESS_WRITE;
  std::optional<uint32_t> value;  // stop only when this value is accessed
};

// Whether the debug unit can watch this range: a power-of-two size up to 32 KiB, aligned to it.
bool WatchableRange(uint32_t address, uint32_t size);

class BreakpointBook {
 public:
  explicit BreakpointBook(IdeSession& session) : session_(session) {}
  ~BreakpointBook();
  BreakpointBook(const BreakpointBook&) = delete;
  BreakpointBook& operator=(const BreakpointBook&) = delete;

  // An execution breakpoint stopping at the `count`-th hit; the record (null when refused).
  const AgBreakpoint* AddBreak(uint32_t address, uint32_t count);
  const AgBreakpoint* AddWatch(const WatchSpec& watch);
  // Removes every record at `address`; how many.
  uint32_t Delete(uint32_t address);
  uint32_t DeleteAll();
  // Removes this one record (from AddBreak or AddWatch).
  void Remove(const AgBreakpoint* record);
  std::vector<const AgBreakpoint*> Records() const;
  // For drivers that stop at every hit when running in real time: counts one hit of the enabled
  // execution breakpoint at `address` as the driver does when stepping; true when its count was
  // above 1, so the run goes on.
  bool PassHit(uint32_t address);
  // The record with this number, or null.
  const AgBreakpoint* Find(int number) const;

 private:
  AgBreakpoint* Append(const AgBreakpoint& record);
  std::list<AgBreakpoint>::iterator Erase(std::list<AgBreakpoint>::iterator it);
  void Relink();

  // The condition "the watched location == value" of a value-match watchpoint, as the IDE hands
  // it to the driver: comparison, the location read, the constant.
  using Condition = std::array<AgExpression, 3>;
  void AttachCondition(AgBreakpoint& record, uint32_t value);

  IdeSession& session_;
  std::list<AgBreakpoint> records_;
  std::map<const AgBreakpoint*, Condition> conditions_;
  uint16_t nextNumber_ = 1;
};

}  // namespace nvkit::host
