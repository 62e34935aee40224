// A connection of its own to the X server, for a service that asks the server
// things and never listens to it: made when first needed, made again when the
// server has dropped it (a restarted server, a new session on the same
// display), and emptied of the events and errors that pile up unread (replies
// to requests without one, a window that went while it was looked at).
//
//   OwnXcbConnection x(display);        // "" for $DISPLAY
//   switch (x.Ensure()) {
//     case OwnXcbConnection::State::New:  // look up atoms, extensions...
//     case OwnXcbConnection::State::Same: // ... then ask with x.get()
//     case OwnXcbConnection::State::Unavailable:  // no server answers
//   }
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace tesmira {

class OwnXcbConnection {
 public:
  explicit OwnXcbConnection(std::string display) : display_(std::move(display)) {}
  ~OwnXcbConnection() { Drop(); }
  OwnXcbConnection(const OwnXcbConnection&) = delete;
  OwnXcbConnection& operator=(const OwnXcbConnection&) = delete;

  enum class State {
    Unavailable,  // no server answers on the display, or it has no such screen
    Same,         // the connection of the last call, still good
    New,          // made just now: what was looked up on the old one is stale
  };
  State Ensure() {
    if (conn_ != nullptr && xcb_connection_has_error(conn_) == 0) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) std::free(event);
      return State::Same;
    }
    Drop();
    const char* name = display_.empty() ? std::getenv("DISPLAY") : display_.c_str();
    if (name == nullptr || name[0] == '\0') return State::Unavailable;
    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(name, &screenNumber);
    if (xcb_connection_has_error(conn) != 0) {
      xcb_disconnect(conn);
      return State::Unavailable;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0) {
      xcb_disconnect(conn);
      return State::Unavailable;
    }
    conn_ = conn;
    root_ = it.data->root;
    return State::New;
  }

  xcb_connection_t* get() const noexcept { return conn_; }
  xcb_window_t root() const noexcept { return root_; }

 private:
  void Drop() noexcept {
    if (conn_ != nullptr) xcb_disconnect(conn_);
    conn_ = nullptr;
    root_ = XCB_NONE;
  }

  std::string display_;
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
};

}  // namespace tesmira
