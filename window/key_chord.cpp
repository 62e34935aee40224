/*
 * Turns a chord's text into modifier bits and a key, and back. Parsing cuts the text at each plus
 * sign, trims the parts and looks each one up first as a modifier, then as a key; the finished
 * chord must still pass the rule on which keys may stand without a modifier. Formatting walks the
 * same two name tables, so text joined with "+" or " + " parses back to an equal chord. Nothing
 * here keeps state between calls.
 */
#include "window/key_chord.h"

#include <array>

namespace tesmira {
namespace {

struct Name {
  std::string_view text;
  Key key;
};

// The named keys besides F1-F24, letters and digits; the first name of a key
// is the one written back.
constexpr std::array<Name, 12> kNamedKeys = {{
    {"Insert", Key::Insert},
    {"Ins", Key::Insert},
    {"Delete", Key::Delete},
    {"Del", Key::Delete},
    {"Home", Key::Home},
    {"End", Key::End},
    {"PageUp", Key::PageUp},
    {"PageDown", Key::PageDown},
    {"Pause", Key::Pause},
    {"Space", Key::Space},
    {"PgUp", Key::PageUp},
    {"PgDn", Key::PageDown},
}};

struct ModifierName {
  std::string_view text;
  Modifier modifier;
};

constexpr std::array<ModifierName, 5> kModifiers = {{
    {"Ctrl", kCtrl},
    {"Alt", kAlt},
    {"Shift", kShift},
    {"Win", kWin},
    {"Control", kCtrl},
}};

// ASCII only, whatever the locale: bytes of other UTF-8 letters pass unchanged and so match only
// themselves.
constexpr char Upper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool SameNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) noexcept {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The name must not be empty, since its first character is read unchecked; ParseKeyChord refuses
// empty parts before it calls.
std::optional<Key> KeyNamed(std::string_view name) noexcept {
  if (name.size() == 1) {
    const char c = Upper(name[0]);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return LetterOrDigit(c);
    return std::nullopt;
  }
  // No named key of two or three letters starts with F, so returning from here hides none. "F12"
  // gives n = 1, then 12; "F05" and "F25" are refused.
  if (Upper(name[0]) == 'F' && name.size() <= 3) {
    int n = 0;
    for (const char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (name[1] == '0' || n < 1 || n > 24) return std::nullopt;
    return FunctionKey(n);
  }
  for (const Name& named : kNamedKeys) {
    if (SameNoCase(name, named.text)) return named.key;
  }
  return std::nullopt;
}

// Keys that may be a hot key without a modifier.
bool StandsAlone(Key key) noexcept {
  return (key >= Key::F1 && key <= Key::F24) || key == Key::Pause;
}

}  // namespace

ParsedChord ParseKeyChord(std::string_view text) {
  text = Trim(text);
  // Readable without a chord means switched off; the bare {} returned below means unreadable.
  if (text.empty()) return {true, std::nullopt};
  KeyChord chord;
  std::optional<Key> key;
  while (!text.empty()) {
    const std::size_t plus = text.find('+');
    const std::string_view part = Trim(text.substr(0, plus));
    text = plus == std::string_view::npos ? std::string_view{} : text.substr(plus + 1);
    if (plus != std::string_view::npos && text.empty()) return {};  // "Ctrl+"
    if (part.empty() || key) return {};                             // "Ctrl++F9", "F9+Ctrl"
    const ModifierName* modifier = nullptr;
    for (const ModifierName& m : kModifiers) {
      if (SameNoCase(part, m.text)) modifier = &m;
    }
    if (modifier != nullptr) {
      // Compares bits, not names, so "Ctrl+Control+F9" is refused too.
      if ((chord.modifiers & modifier->modifier) != 0) return {};  // "Ctrl+Ctrl+F9"
      chord.modifiers |= modifier->modifier;
      continue;
    }
    key = KeyNamed(part);
    if (!key) return {};
  }
  if (!key) return {};  // modifiers only
  chord.key = *key;
  if (!CanBeHotKey(chord)) return {};
  return {true, chord};
}

bool CanBeHotKey(const KeyChord& chord) noexcept {
  return chord.modifiers != 0 || StandsAlone(chord.key);
}

std::string FormatKeyChord(const KeyChord& chord, std::string_view joiner) {
  std::string text;
  for (const ModifierName& m : kModifiers) {
    // "Control" shares its bit with "Ctrl"; without the skip the modifier would be written twice.
    if (m.text == "Control" || (chord.modifiers & m.modifier) == 0) continue;
    text.append(m.text).append(joiner);
  }
  const auto code = static_cast<int>(chord.key);
  // Codes below F1 (0x100) are the characters themselves. F10 is 0x109, and 0x109 - 0x100 + 1
  // gives 10.
  if (code < static_cast<int>(Key::F1)) {
    text.push_back(static_cast<char>(code));
  } else if (chord.key <= Key::F24) {
    text.push_back('F');
    text.append(std::to_string(code - static_cast<int>(Key::F1) + 1));
  } else {
    for (const Name& named : kNamedKeys) {
      if (named.key == chord.key) {
        text.append(named.text);
        break;
      }
    }
  }
  return text;
}

}  // namespace tesmira
