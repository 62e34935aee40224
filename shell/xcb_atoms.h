// An X atom by name, over xcb: one round trip to the server. For the X11
// services of shell/ and the tests that talk to the same server.
//
//   const xcb_atom_t active = InternAtom(conn, "_NET_ACTIVE_WINDOW");
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace tesmira {

// The atom named `name`, made if the server has none yet; XCB_ATOM_NONE when
// the server gives no answer (a broken connection).
inline xcb_atom_t InternAtom(xcb_connection_t* conn, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

}  // namespace tesmira
