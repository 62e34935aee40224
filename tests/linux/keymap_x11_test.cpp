// Which chords a keymap lets the user press, on keymaps compiled as setxkbmap
// sets them: the layout switches Russian users set up, and the console
// switches of Ctrl+Alt+F1 to F12.
#include "shell/keymap_x11.h"

#include <gtest/gtest.h>

#include "tests/linux/xkb_keymap.h"

namespace tesmira {
namespace {

using x11test::Keymap;
using x11test::KeymapOf;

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

TEST(KeymapKeys, EveryChordKeysKeysymAndBack) {
  for (unsigned code = 0; code <= static_cast<unsigned>(Key::Space); ++code) {
    const bool letterOrDigit = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
    if (!letterOrDigit && code < static_cast<unsigned>(Key::F1)) continue;
    const auto key = static_cast<Key>(code);
    EXPECT_EQ(KeyOfKeysym(KeysymOf(key)), key) << FormatKeyChord({kCtrl, key});
  }
  EXPECT_EQ(KeyOfKeysym(XKB_KEY_D), LetterOrDigit('D'));  // a letter's upper case
  const xkb_keysym_t kNoChordKey[] = {XKB_KEY_exclam, XKB_KEY_grave,  XKB_KEY_Cyrillic_ve,
                                      XKB_KEY_KP_1,   XKB_KEY_KP_End, XKB_KEY_Return,
                                      XKB_KEY_F25};
  for (const xkb_keysym_t keysym : kNoChordKey) {
    EXPECT_EQ(KeyOfKeysym(keysym), std::nullopt) << keysym;
  }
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
