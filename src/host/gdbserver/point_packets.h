// Z0-Z4 / z0-z4: GDB's breakpoints and watchpoints as records of the IDE's breakpoint list,
// which the driver places when the target runs. Watchpoints the debug units cannot take are
// refused when GDB inserts them rather than when it resumes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "gdbserver/rsp_request.h"
#include "ide/breakpoint_book.h"

namespace nvkit::host::gdb {

class PointPackets {
 public:
  // How many code breakpoints (below the RAM, where the driver needs a comparator) and
  // watchpoints the target's debug units hold.
  PointPackets(IdeSession& session, uint32_t breakComparators, uint32_t watchComparators)
      : book_(session), breakComparators_(breakComparators), watchComparators_(watchComparators) {}

  // The reply to a packet starting with Z or z.
  std::string Handle(std::string_view packet);
  // The stop reply's watch field ("watch:20000014;") for the record with this number, or "".
  std::string WatchStopField(int number) const;
  // Removes every point (the client went away or detached).
  void Clear();

 private:
  using Key = std::tuple<int, uint32_t, uint32_t>;  // type, address, kind
  std::string Insert(const PointRequest& request);
  std::string Remove(const PointRequest& request);
  uint32_t CountOf(bool watches) const;
  bool Fits(const PointRequest& request) const;

  BreakpointBook book_;
  uint32_t breakComparators_;
  uint32_t watchComparators_;
  std::map<Key, const AgBreakpoint*> points_;
};

}  // namespace nvkit::host::gdb
