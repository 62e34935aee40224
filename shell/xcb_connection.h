// Connections of the program's own to the X server, beside Qt's: one way to
// open them, and for a service that asks the server things and never
// listens to it, one that is made when first needed, made again when the
// server has dropped it (a restarted server, a new session on the same
// display), and emptied of the events and errors that pile up unread
// (replies to requests without one, a window that went while it was looked
// at).
//
//   XcbConnection conn = ConnectXcb("", &screen);  // "" for $DISPLAY
//
//   OwnXcbConnection x(display);
//   xcb_connection_t* conn = x.Ensure([&](xcb_connection_t* made, xcb_window_t root) {
//     ...  // a new connection: look up atoms, extensions, make windows
//   });
//   if (conn == nullptr) return;  // no server answers
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace tesmira {

struct XcbDisconnect {
  void operator()(xcb_connection_t* conn) const noexcept { xcb_disconnect(conn); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// Connects to `display` ("" for $DISPLAY); nullptr when no display is named,
// no server answers there, or it has no such screen. `screen`, when given,
// gets the display's screen.
inline XcbConnection ConnectXcb(const std::string& display, xcb_screen_t** screen = nullptr) {
  const char* name = display.empty() ? std::getenv("DISPLAY") : display.c_str();
  if (name == nullptr || name[0] == '\0') return nullptr;
  int screenNumber = 0;
  XcbConnection conn(xcb_connect(name, &screenNumber));
  if (xcb_connection_has_error(conn.get()) != 0) return nullptr;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn.get()));
  for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) return nullptr;
  if (screen != nullptr) *screen = it.data;
  return conn;
}

class OwnXcbConnection {
 public:
  explicit OwnXcbConnection(std::string display) : display_(std::move(display)) {}

  // The connection of the last call while it is good, else a new one, which
  // `setUp(conn, root)` prepares before it is given out (what was looked up
  // on the old one is stale); nullptr when no server answers.
  template <class SetUp>
  xcb_connection_t* Ensure(SetUp&& setUp) {
    if (conn_ != nullptr && xcb_connection_has_error(conn_.get()) == 0) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(conn_.get())) std::free(event);
      return conn_.get();
    }
    xcb_screen_t* screen = nullptr;
    conn_ = ConnectXcb(display_, &screen);
    if (conn_ == nullptr) return nullptr;
    std::forward<SetUp>(setUp)(conn_.get(), screen->root);
    return conn_.get();
  }

 private:
  std::string display_;
  XcbConnection conn_;
};

}  // namespace tesmira
