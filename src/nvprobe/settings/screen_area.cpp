/*
 * Moves and trims window rectangles so that they lie inside a screen area. The arithmetic runs in
 * 64 bits and saturates back to 32 bits, so no shift or size can overflow.
 */
#include "settings/screen_area.h"

#include <algorithm>
#include <limits>

namespace nvkit::nvprobe {
namespace {

int32_t Saturated(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Both edges move by the same amount, so the size only changes when one edge saturates.
void Shift(int32_t& low, int32_t& high, int64_t by) {
  low = Saturated(low + by);
  high = Saturated(high + by);
}

// `high` no further from `low` than `extent`.
void Cut(int32_t low, int32_t& high, int64_t extent) {
  if (int64_t{high} - low > extent) high = Saturated(low + extent);
}

}  // namespace

WindowPosition ClampToArea(WindowPosition p, const ScreenArea& area) {
  // A left of -1 (the window records' initial value) passes unchanged.
  if (p.left == -1) return p;
  auto by = [](int32_t to, int32_t from) { return int64_t{to} - int64_t{from}; };
  // Left and top pull the rectangle in first, then right and bottom push it back. Example, area
  // 0..100: left -10 and right 150 shift by +10 to 0..160, then by -60 to -60..100.
  if (p.left < area.left) Shift(p.left, p.right, by(area.left, p.left));
  if (p.top < area.top) Shift(p.top, p.bottom, by(area.top, p.top));
  if (p.right > area.right) Shift(p.left, p.right, by(area.right, p.right));
  if (p.bottom > area.bottom) Shift(p.top, p.bottom, by(area.bottom, p.bottom));
  return p;
}

WindowPosition FitIntoArea(WindowPosition p, const ScreenArea& area) {
  if (p.left == -1) return p;
  // Example, area 0..100: 20..250 is cut to 20..120, then shifted by -20 to 0..100.
  Cut(p.left, p.right, int64_t{area.right} - area.left);
  Cut(p.top, p.bottom, int64_t{area.bottom} - area.top);
  return ClampToArea(p, area);
}

}  // namespace nvkit::nvprobe
