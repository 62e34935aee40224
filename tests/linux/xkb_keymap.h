// Keymaps compiled from the system's rules as setxkbmap sets them, for the
// tests of what a layout does to the keys, without an X server.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>

namespace tesmira::x11test {

struct KeymapUnref {
  void operator()(xkb_keymap* keymap) const noexcept { xkb_keymap_unref(keymap); }
};
using Keymap = std::unique_ptr<xkb_keymap, KeymapUnref>;

// `layouts` ("us,ru") with `options` ("grp:alt_shift_toggle") on the evdev
// rules' pc105 keyboard; nullptr when they do not compile.
inline Keymap KeymapOf(const std::string& layouts, const std::string& options = {}) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (context == nullptr) return nullptr;
  const xkb_rule_names names{"evdev", "pc105", layouts.c_str(), "", options.c_str()};
  Keymap keymap(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  xkb_context_unref(context);
  return keymap;
}

}  // namespace tesmira::x11test
