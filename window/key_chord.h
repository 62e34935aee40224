// A hot key as people write it: "Ctrl+Alt+Shift+F10".
//
// Modifiers Ctrl, Alt, Shift and Win, in any order and case, each at most
// once, then one key: F1-F24, A-Z, 0-9, Insert, Delete, Home, End, PageUp,
// PageDown, Pause, Space. Spaces around the parts are allowed ("Ctrl + F9").
// A letter, digit, Space or editing key needs a modifier: alone it would take
// that key from every program. An empty text switches the hot key off.
//
//   const ParsedChord p = ParseKeyChord("alt+ctrl+f9");
//   // p.readable, *p.chord == {kCtrl | kAlt, Key::F1 + 8}
//   FormatKeyChord(*p.chord) == "Ctrl+Alt+F9"
//   FormatKeyChord(*p.chord, " + ") == "Ctrl + Alt + F9"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesmira {

enum Modifier : unsigned {
  kCtrl = 1,
  kAlt = 2,
  kShift = 4,
  kWin = 8,
};

// The key of a chord: 'A'-'Z' and '0'-'9' stand for themselves; the others
// follow. Each platform maps them to its own key codes.
enum class Key : std::uint16_t {
  F1 = 0x100,  // F1 + n - 1 is Fn, up to F24
  F24 = F1 + 23,
  Insert,
  Delete,
  Home,
  End,
  PageUp,
  PageDown,
  Pause,
  Space,
};

constexpr Key LetterOrDigit(char c) noexcept { return static_cast<Key>(c); }
constexpr Key FunctionKey(int n) noexcept {  // n in [1:24]
  return static_cast<Key>(static_cast<int>(Key::F1) + n - 1);
}

struct KeyChord {
  unsigned modifiers = 0;  // Modifier bits
  Key key = Key::F1;
  friend constexpr bool operator==(const KeyChord&, const KeyChord&) = default;
};

struct ParsedChord {
  bool readable = false;          // false: the text names no chord
  std::optional<KeyChord> chord;  // readable and empty: the hot key is off
};

ParsedChord ParseKeyChord(std::string_view text);

// Whether `chord` may be a hot key: a letter, digit, Space or editing key
// needs a modifier; F1-F24 and Pause stand alone too.
bool CanBeHotKey(const KeyChord& chord) noexcept;

// "Ctrl+Alt+Shift+F10": modifiers in that order, then the key.
std::string FormatKeyChord(const KeyChord& chord, std::string_view joiner = "+");

}  // namespace tesmira
