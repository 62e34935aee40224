// Small pieces of xcb shared by the X11 services of shell/ and the tests that
// talk to the same server: the owner of a reply (xcb replies are malloc'ed),
// and an X atom by name (one round trip to the server).
//
//   XcbPtr<xcb_get_input_focus_reply_t> focus(
//       xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
//   const xcb_atom_t active = InternAtom(conn, "_NET_ACTIVE_WINDOW");
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace tesmira {

struct XcbFree {
  void operator()(void* reply) const noexcept { std::free(reply); }
};
// An xcb reply (or event), freed with the owner; null when none came.
template <class T>
using XcbPtr = std::unique_ptr<T, XcbFree>;

// The atom named `name`, made if the server has none yet; XCB_ATOM_NONE when
// the server gives no answer (a broken connection).
inline xcb_atom_t InternAtom(xcb_connection_t* conn, std::string_view name) {
  const XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace tesmira
