// The window behind the extension menu's "Modeless Dialog": a dummy window without owner that
// the entry opens and closes in turn. Its dialog record keeps its handle while open and its
// rectangle after it was closed; while it is the active window the IDE's active-modeless handle
// names it. The window itself is a view installed by the GUI library.
#pragma once

#include <nvkit/agdi.h>

namespace nvkit::nvprobe51 {

inline constexpr const char* kModelessCaption = "Modeless Dialog";
inline constexpr const char* kModelessText = "A dummy modeless dialog with no functions !";

// Contract: called on the IDE's thread. Open creates and shows the window (caption and text
// above) at the record's rectangle, centred when its left edge is -1, and returns its handle (null
// when it could not be created). Close stores the window's rectangle into the record and
// destroys it. The view reports activation through ModelessWindowActivated.
class ModelessWindowView {
 public:
  virtual ~ModelessWindowView() = default;
  virtual HWND Open(const AgWindowState& record) = 0;
  virtual void Close(HWND window, AgWindowState& record) = 0;
};

// Installs the window for this module and returns the one before; with none installed the
// entry opens nothing.
ModelessWindowView* SetModelessWindowView(ModelessWindowView* view);

// The menu entry: opens the window when closed, closes it when open.
void ToggleModelessWindow(AgWindowState& record);
// Closes the window when open (the record's close function; the end of the session).
void CloseModelessWindow(AgWindowState& record);
// The window became active (or stopped being): `activeModeless` (the IDE's handle, may be null)
// names it, or null.
void ModelessWindowActivated(const AgWindowState& record, HWND* activeModeless, bool active);

}  // namespace nvkit::nvprobe51
