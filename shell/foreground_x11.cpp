#include "shell/foreground_x11.h"

#include <cstdlib>
#include <utility>

#include "shell/xcb_atoms.h"

namespace tesmira {

namespace {

// The source indication of a _NET_ACTIVE_WINDOW request: a pager, acting for
// the user.
constexpr std::uint32_t kSourcePager = 2;

xcb_get_property_cookie_t AskWindowProperty(xcb_connection_t* conn, xcb_window_t window,
                                            xcb_atom_t property) {
  return xcb_get_property(conn, 0, window, property, XCB_ATOM_WINDOW, 0, 1);
}

xcb_window_t WindowIn(xcb_connection_t* conn, xcb_get_property_cookie_t cookie) {
  const XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(conn, cookie, nullptr));
  if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
    return XCB_NONE;
  }
  return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace

X11Foreground::X11Foreground(std::function<bool(std::uint32_t)> isOwn, std::string display)
    : isOwn_(std::move(isOwn)), connection_(std::move(display)) {}

X11Foreground::~X11Foreground() = default;

bool X11Foreground::Connect() {
  conn_ = connection_.Ensure([this](xcb_connection_t* conn, xcb_window_t root) {
    root_ = root;
    activeWindow_ = InternAtom(conn, "_NET_ACTIVE_WINDOW");
    supportingCheck_ = InternAtom(conn, "_NET_SUPPORTING_WM_CHECK");
  });
  return conn_ != nullptr;
}

xcb_window_t X11Foreground::WindowProperty(xcb_window_t window, xcb_atom_t property) {
  return WindowIn(conn_, AskWindowProperty(conn_, window, property));
}

// The check of the EWMH: the root names a window that names itself, and that
// window goes when the window manager ends (a stale root property does not
// count).
xcb_window_t X11Foreground::EwmhWindowManager() {
  const xcb_window_t check = WindowProperty(root_, supportingCheck_);
  if (check == XCB_NONE) return XCB_NONE;
  return WindowProperty(check, supportingCheck_) == check ? check : XCB_NONE;
}

void X11Foreground::Remember() {
  remembered_ = XCB_NONE;
  if (!Connect()) return;
  // A hot key waits for this: the root's two properties and the focus are
  // asked together, the check window's own property after.
  const auto checkCookie = AskWindowProperty(conn_, root_, supportingCheck_);
  const auto activeCookie = AskWindowProperty(conn_, root_, activeWindow_);
  const xcb_get_input_focus_cookie_t focusCookie = xcb_get_input_focus(conn_);
  const xcb_window_t check = WindowIn(conn_, checkCookie);
  const xcb_window_t active = WindowIn(conn_, activeCookie);
  const XcbPtr<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(conn_, focusCookie, nullptr));
  if (check != XCB_NONE && WindowProperty(check, supportingCheck_) == check) {
    remembered_ = active;
    return;
  }
  // None (0) and PointerRoot (1) name no window.
  if (focus != nullptr && focus->focus != XCB_NONE &&
      focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT && focus->focus != root_) {
    remembered_ = focus->focus;
  }
}

void X11Foreground::GiveBack() {
  const xcb_window_t target = std::exchange(remembered_, XCB_NONE);
  if (target == XCB_NONE || !Connect()) return;
  if (isOwn_ && isOwn_(target)) return;
  // Gone (an error, no reply), or hidden or minimised since: leave it.
  const XcbPtr<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, target), nullptr));
  if (attributes == nullptr || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return;

  if (EwmhWindowManager() != XCB_NONE) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = activeWindow_;
    event.data.data32[0] = kSourcePager;
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = XCB_NONE;
    xcb_send_event(conn_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  } else {
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, target, XCB_CURRENT_TIME);
  }
  // A round trip: the server has taken the request when this returns, before
  // anything the program does next reaches it over another connection.
  XcbPtr<xcb_get_input_focus_reply_t>(
      xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

}  // namespace tesmira
