// The first key code of the server's keyboard mapping that produces a keysym,
// for the test tools that press keys through XTEST.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace tesmira::e2e {

// 0 when no key produces `keysym`.
inline std::uint8_t KeycodeOf(xcb_connection_t* conn, std::uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(conn);
  const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  auto* map = xcb_get_keyboard_mapping_reply(
      conn, xcb_get_keyboard_mapping(conn, setup->min_keycode, count), nullptr);
  if (map == nullptr) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  const int total = xcb_get_keyboard_mapping_keysyms_length(map);
  std::uint8_t found = 0;
  for (int i = 0; i < total && map->keysyms_per_keycode > 0; ++i) {
    if (syms[i] == keysym) {
      found = static_cast<std::uint8_t>(setup->min_keycode + i / map->keysyms_per_keycode);
      break;
    }
  }
  std::free(map);
  return found;
}

}  // namespace tesmira::e2e
