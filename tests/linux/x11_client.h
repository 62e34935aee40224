// One client of a test X server, for the tests of the X11 services and the
// end-to-end suite: a program with its windows, the user's keyboard, a window
// manager, or the owner of a selection. A test derives the requests it needs.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <string>

#include "shell/xcb_atoms.h"
#include "shell/xcb_connection.h"

namespace tesmira::x11test {

class TestClient {
 public:
  // `display`: "" for $DISPLAY.
  explicit TestClient(const std::string& display) {
    xcb_screen_t* screen = nullptr;
    connection_ = ConnectXcb(display, &screen);
    conn_ = connection_.get();
    if (screen != nullptr) root_ = screen->root;
  }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool ok() const { return conn_ != nullptr && xcb_connection_has_error(conn_) == 0; }
  xcb_connection_t* conn() const { return conn_; }
  xcb_window_t root() const { return root_; }
  // Returns once the server has handled every request sent before.
  void Sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }
  xcb_atom_t Atom(const char* name) { return InternAtom(conn_, name); }

  // The first keycode giving `keysym` unshifted, read afresh each time since
  // tests change the mapping; 0 when there is none.
  xcb_keycode_t Keycode(xcb_keysym_t keysym) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(conn_);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
  }

 private:
  XcbConnection connection_;

 protected:
  xcb_connection_t* conn_ = nullptr;  // connection_'s; nullptr when no server answers
  xcb_window_t root_ = XCB_NONE;
};

}  // namespace tesmira::x11test
