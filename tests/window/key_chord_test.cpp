/*
 * Checks that reading a key chord and writing it back agree. A table feeds ParseKeyChord one text
 * at a time and states whether it is readable and which chord it names. Where there is a chord,
 * FormatKeyChord must then give the standard spelling, so ctrl, Control and Ctrl come out alike.
 */
#include "window/key_chord.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tesmira::testing {
namespace {

TEST(KeyChord, ReadsChordsAsPeopleWriteThem) {
  struct Row {
    const char* text;
    bool readable;
    // Empty together with readable means the key is switched off; empty and not readable means the
    // text names no chord. A caller needs both fields to tell these apart.
    std::optional<KeyChord> chord;
    const char* written;  // as it is written back
  };
  const std::vector<Row> rows = {
      {"Ctrl+Alt+Shift+F10", true, KeyChord{kCtrl | kAlt | kShift, FunctionKey(10)},
       "Ctrl+Alt+Shift+F10"},
      {"shift+ALT+ctrl+f10", true, KeyChord{kCtrl | kAlt | kShift, FunctionKey(10)},
       "Ctrl+Alt+Shift+F10"},
      {" Ctrl + Alt + F9 ", true, KeyChord{kCtrl | kAlt, FunctionKey(9)}, "Ctrl+Alt+F9"},
      {"Control+Win+Q", true, KeyChord{kCtrl | kWin, LetterOrDigit('Q')}, "Ctrl+Win+Q"},
      {"Alt+q", true, KeyChord{kAlt, LetterOrDigit('Q')}, "Alt+Q"},
      {"Ctrl+Shift+7", true, KeyChord{kCtrl | kShift, LetterOrDigit('7')}, "Ctrl+Shift+7"},
      {"Ctrl+Ins", true, KeyChord{kCtrl, Key::Insert}, "Ctrl+Insert"},
      {"Win+PgDn", true, KeyChord{kWin, Key::PageDown}, "Win+PageDown"},
      {"Ctrl+Space", true, KeyChord{kCtrl, Key::Space}, "Ctrl+Space"},
      {"F24", true, KeyChord{0, FunctionKey(24)}, "F24"},
      {"Pause", true, KeyChord{0, Key::Pause}, "Pause"},
      // Off.
      {"", true, std::nullopt, ""},
      {"   ", true, std::nullopt, ""},
      // Not a chord.
      {"Q", false, std::nullopt, ""},  // a letter alone would be taken from every program
      {"Space", false, std::nullopt, ""},
      {"Ctrl+Alt", false, std::nullopt, ""},
      {"Ctrl+", false, std::nullopt, ""},
      {"Ctrl++F9", false, std::nullopt, ""},
      {"F9+Ctrl", false, std::nullopt, ""},
      {"Ctrl+Ctrl+F9", false, std::nullopt, ""},
      {"Ctrl+F25", false, std::nullopt, ""},
      {"Ctrl+F0", false, std::nullopt, ""},
      {"Ctrl+F09", false, std::nullopt, ""},
      {"Ctrl+Alt+Й", false, std::nullopt, ""},
      {"Ctrl+Alt+Shift+F10+F11", false, std::nullopt, ""},
      {"Meta+F9", false, std::nullopt, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const ParsedChord parsed = ParseKeyChord(row.text);
    EXPECT_EQ(parsed.readable, row.readable);
    EXPECT_EQ(parsed.chord, row.chord);
    // Rows without a chord have nothing to format, and their empty written column is a filler that
    // is not compared.
    if (parsed.chord) {
      EXPECT_EQ(FormatKeyChord(*parsed.chord), row.written);
    }
  }
  // The second argument replaces the plain plus sign between the parts; this spaced form is how
  // the window's messages name a taken key.
  EXPECT_EQ(FormatKeyChord({kCtrl | kAlt | kShift, FunctionKey(10)}, " + "),
            "Ctrl + Alt + Shift + F10");
}

}  // namespace
}  // namespace tesmira::testing
