// The window behind the extension menu's "Modeless Dialog": a dummy window without owner that
// the entry opens and closes in turn. Its dialog record keeps its handle while open and its
// rectangle after it was closed; while it is the active window the IDE's active-modeless handle
// names it. The window itself is a view installed by the dialog library.
#pragma once

#include <nvkit/agdi.h>

#include <string>

namespace nvkit::nvprobe51 {

inline constexpr const char* kModelessCaption = "Modeless Dialog";
inline constexpr const char* kModelessText = "A dummy modeless dialog with no functions !";

// What the open window tells the driver, on the thread that opened it.
class ModelessWindowEvents {
 public:
  virtual ~ModelessWindowEvents() = default;
  // The window became the active one (or stopped being).
  virtual void Activated(bool active) = 0;
  // The user closed the window itself; the driver closes it as the menu entry does. Told from
  // the event loop, never from within the window's own event handling.
  virtual void ClosedByUser() = 0;
};

// Contract: called on the IDE's thread. Open creates and shows the window (caption and text
// above) at the record's rectangle, centred when its left edge is -1, and returns its handle
// (null when it could not be created); `events` outlives the window. Close stores the window's
// rectangle into the record and destroys it. Draw pictures the window at `path` as a PNG file.
class ModelessWindowView {
 public:
  virtual ~ModelessWindowView() = default;
  virtual HWND Open(const AgWindowState& record, ModelessWindowEvents& events) = 0;
  virtual void Close(HWND window, AgWindowState& record) = 0;
  // False with `error` set when no picture was written (by default: none can be). Every member
  // is inline: the dialog library implements this without linking the driver.
  virtual bool Draw(const std::string&, std::string& error) {
    error = "this window draws no pictures";
    return false;
  }
};

// Installs the window for this module and returns the one before; with none installed the
// entry opens nothing.
ModelessWindowView* SetModelessWindowView(ModelessWindowView* view);

// The menu entry: opens the window when closed, closes it when open.
void ToggleModelessWindow(AgWindowState& record, ModelessWindowEvents& events);
// Closes the window when open (the record's close function; the end of the session).
void CloseModelessWindow(AgWindowState& record);
// The window became active (or stopped being): `activeModeless` (the IDE's handle, may be null)
// names it, or null.
void ModelessWindowActivated(const AgWindowState& record, HWND* activeModeless, bool active);
// A picture of the installed window (ModelessWindowView::Draw).
bool DrawModelessWindow(const std::string& path, std::string& error);

}  // namespace nvkit::nvprobe51
