// The window the user works in, on an X11 desktop: noted before a hot key is
// handled, and given back to the front once the hot key's message box has
// closed.
//
//   - Remember reads the window manager's _NET_ACTIVE_WINDOW from the root
//     window; without a window manager that keeps it (none running, or one
//     without the EWMH hints) it notes the window with the input focus.
//   - GiveBack asks the window manager to activate that window with a
//     _NET_ACTIVE_WINDOW client message, marked as coming from a pager:
//     focus-stealing prevention lets such requests through, since the user
//     is the one who asked. Without an EWMH window manager it sets the input
//     focus itself. It does nothing when the window is gone, no longer on
//     screen, or one of this program's own (`isOwn` tells): those stay as
//     the program and the desktop left them.
//
// The connection is the object's own, separate from the toolkit's, opened at
// the first Remember and opened again after the server dropped it. Without an
// X server both calls do nothing.
//
//   X11Foreground foreground([](std::uint32_t w) { return IsOneOfMyWindows(w); });
//   foreground.Remember();   // before the hot key's work
//   ...                      // a message box came and went
//   foreground.GiveBack();
//
// All calls are made from one thread.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <string>

#include "shell/xcb_connection.h"
#include "window/platform.h"

namespace tesmira {

class X11Foreground final : public Foreground {
 public:
  // `display` empty means $DISPLAY.
  explicit X11Foreground(std::function<bool(std::uint32_t window)> isOwn, std::string display = {});
  ~X11Foreground() override;
  X11Foreground(const X11Foreground&) = delete;
  X11Foreground& operator=(const X11Foreground&) = delete;

  void Remember() override;
  void GiveBack() override;

  // The window Remember noted (0 for none), until GiveBack uses it.
  std::uint32_t remembered() const noexcept { return remembered_; }

 private:
  bool Connect();
  // The window manager's check window when one that keeps the EWMH hints
  // runs, else 0.
  xcb_window_t EwmhWindowManager();
  xcb_window_t WindowProperty(xcb_window_t window, xcb_atom_t property);

  std::function<bool(std::uint32_t)> isOwn_;
  OwnXcbConnection connection_;
  xcb_connection_t* conn_ = nullptr;  // connection_'s, as Connect left it
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t activeWindow_ = XCB_NONE;
  xcb_atom_t supportingCheck_ = XCB_NONE;
  xcb_window_t remembered_ = XCB_NONE;
};

}  // namespace tesmira
