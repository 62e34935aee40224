// One client of a test X server, for the tests of the X11 services: a program
// with its windows, the user's keyboard, a window manager, or the owner of a
// selection. A test derives the requests it needs.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <string>

#include "shell/xcb_atoms.h"

namespace tesmira::x11test {

class TestClient {
 public:
  explicit TestClient(const std::string& display) : conn_(xcb_connect(display.c_str(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
  }
  ~TestClient() { xcb_disconnect(conn_); }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool ok() const { return xcb_connection_has_error(conn_) == 0; }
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

 protected:
  xcb_connection_t* conn_;
  xcb_window_t root_ = XCB_NONE;
};

}  // namespace tesmira::x11test
