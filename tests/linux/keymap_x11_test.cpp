// Which chords a keymap lets the user press, on keymaps compiled as setxkbmap
// sets them: the layout switches Russian users set up, and the console
// switches of Ctrl+Alt+F1 to F12.
#include "shell/keymap_x11.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>

namespace tesmira {
namespace {

struct KeymapUnref {
  void operator()(xkb_keymap* keymap) const noexcept { xkb_keymap_unref(keymap); }
};
using Keymap = std::unique_ptr<xkb_keymap, KeymapUnref>;

// A keymap compiled from the system's rules, as setxkbmap would set it.
Keymap KeymapOf(const std::string& layouts, const std::string& options) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (context == nullptr) return nullptr;
  const xkb_rule_names names{"evdev", "pc105", layouts.c_str(), "", options.c_str()};
  Keymap keymap(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  xkb_context_unref(context);
  return keymap;
}

TEST(KeymapReach, LayoutAndConsoleSwitches) {
  const KeyChord kDefault{kCtrl | kAlt | kShift, FunctionKey(10)};
  const KeyChord kWinShift{kWin | kShift, FunctionKey(10)};
  const struct Row {
    const char* layouts;
    const char* options;
    KeyChord chord;
    Reach reach;
  } kRows[] = {
      // Without a layout switch on the modifiers every chord can be pressed.
      {"us", "", kDefault, Reach::Reachable},
      {"us,ru", "grp:caps_toggle", kDefault, Reach::Reachable},
      {"us,ru", "grp:win_space_toggle", kWinShift, Reach::Reachable},
      // Alt+Shift or Ctrl+Shift switching layouts eats one of the two,
      // whichever goes down first; Win in place of Ctrl+Alt escapes it.
      {"us,ru", "grp:alt_shift_toggle", kDefault, Reach::LayoutSwitch},
      {"ru,us", "grp:alt_shift_toggle", kDefault, Reach::LayoutSwitch},
      {"us,ru", "grp:ctrl_shift_toggle", kDefault, Reach::LayoutSwitch},
      {"us,ru", "grp:alt_shift_toggle", kWinShift, Reach::Reachable},
      {"us,ru", "grp:ctrl_shift_toggle", kWinShift, Reach::Reachable},
      {"us,ru", "grp:alt_shift_toggle", {kCtrl | kShift, FunctionKey(9)}, Reach::Reachable},
      {"us,ru", "grp:ctrl_shift_toggle", {kCtrl | kShift, FunctionKey(9)}, Reach::LayoutSwitch},
      {"us,ru", "grp:alt_shift_toggle", {kCtrl | kAlt, FunctionKey(9)}, Reach::ConsoleSwitch},
      // Ctrl+Alt+F1..F12 switch consoles; with Shift they do not.
      {"us", "", {kCtrl | kAlt, FunctionKey(1)}, Reach::ConsoleSwitch},
      {"us", "", {kCtrl | kAlt, FunctionKey(12)}, Reach::ConsoleSwitch},
      {"us", "", {kCtrl | kAlt | kWin, FunctionKey(9)}, Reach::ConsoleSwitch},
      {"us", "", {kCtrl | kAlt | kShift, FunctionKey(1)}, Reach::Reachable},
      // The usual keyboard has no F13 (its key gives XF86Tools).
      {"us", "", {kCtrl | kAlt, FunctionKey(13)}, Reach::NoKey},
      // Letters are found in the Latin layout, wherever it stands.
      {"ru,us", "", {kCtrl | kShift, LetterOrDigit('D')}, Reach::Reachable},
      {"ru", "", {kCtrl | kShift, LetterOrDigit('D')}, Reach::NoKey},
  };
  for (const Row& row : kRows) {
    const Keymap keymap = KeymapOf(row.layouts, row.options);
    ASSERT_TRUE(keymap) << row.layouts << " " << row.options;
    EXPECT_EQ(ReachOf(keymap.get(), row.chord), row.reach)
        << FormatKeyChord(row.chord) << " with " << row.layouts << " " << row.options;
  }
  EXPECT_EQ(ReachOf(nullptr, kDefault), Reach::Reachable);
}

TEST(KeymapReach, WinStandsInForCtrlAlt) {
  EXPECT_EQ(WinForCtrlAlt({kCtrl | kAlt | kShift, FunctionKey(10)}),
            (KeyChord{kWin | kShift, FunctionKey(10)}));
  EXPECT_EQ(WinForCtrlAlt({kCtrl | kAlt | kWin, FunctionKey(1)}),
            (KeyChord{kWin, FunctionKey(1)}));
  EXPECT_EQ(WinForCtrlAlt({kCtrl | kShift, FunctionKey(10)}), std::nullopt);
  EXPECT_EQ(WinForCtrlAlt({kAlt, FunctionKey(10)}), std::nullopt);
}

}  // namespace
}  // namespace tesmira
