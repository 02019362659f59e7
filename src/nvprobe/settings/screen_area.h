// Keeping a window's rectangle on its screen: the rule the trace windows apply when they are
// shown, where the window system knows the screen. No window system here.
#pragma once

#include <cstdint>

namespace nvkit::nvprobe {

struct WindowPosition {
  int32_t id, left, top, right, bottom, open;
};
// A screen's usable area; right and bottom lie just outside it, as a window's do.
struct ScreenArea {
  int32_t left, top, right, bottom;
};

// Moves the rectangle inside the area (unless left is -1), keeping its size; an edge that the
// shift would carry beyond the 32-bit range stops at its end.
WindowPosition ClampToArea(WindowPosition position, const ScreenArea& area);
// As ClampToArea, but a rectangle wider or taller than the area is first cut to the area's size,
// so that all of it ends up on the screen.
WindowPosition FitIntoArea(WindowPosition position, const ScreenArea& area);

}  // namespace nvkit::nvprobe
