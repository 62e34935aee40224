#include "window/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "window/key_chord.h"

namespace tesmira {
namespace {

// Lines joined with `end` after each.
std::string Lines(std::initializer_list<std::string_view> lines, std::string_view end = "\r\n") {
  std::string text;
  for (std::string_view line : lines) text.append(line).append(end);
  return text;
}

// Every key line for `settings` in write order, except those named in `skip`.
// A key's value as the file holds it.
std::string ValueOf(const Settings& settings, const SettingKey& key) {
  if (key.integer) return std::to_string(settings.*key.integer);
  if (key.option) return settings[*key.option] ? "1" : "0";
  return settings.hotKeys[static_cast<std::size_t>(key.hotKey - kHotKeyRows.data())];
}

std::string KeyLines(const Settings& settings, std::initializer_list<std::string_view> skip = {},
                     std::string_view end = "\r\n") {
  std::string text;
  for (const SettingKey& key : SettingKeys()) {
    if (std::find(skip.begin(), skip.end(), key.name) != skip.end()) continue;
    text.append(key.name).append("=").append(ValueOf(settings, key)).append(end);
  }
  return text;
}

TEST(SettingKeys, AllKeysInWriteOrderWithTheirDefaults) {
  struct Row {
    std::string_view name;
    std::string_view defaultValue;
  };
  const std::vector<Row> expected = {
      {"xPos", "450"},
      {"yPos", "200"},
      {"idEnding", "0"},
      {"capital", "0"},
      {"capitalFirst", "0"},
      {"dayNum", "0"},
      {"monthNum", "0"},
      {"yearNum", "0"},
      {"clipboard", "1"},
      {"bracketText", "0"},
      {"bracketDate", "0"},
      {"insert", "0"},
      {"insertYear", "1"},
      {"insertDot", "0"},
      {"insertNull", "0"},
      {"autoStart", "0"},
      {"stayTop", "0"},
      {"dark", "0"},
      {"hotKeySelection", "Ctrl+Alt+Shift+F10"},
      {"hotKeyClipboard", "Ctrl+Alt+Shift+F11"},
      {"hotKeyRestore", "Ctrl+Alt+Shift+F12"},
      {"autoPaste", "0"},
  };
  const Settings defaults;
  ASSERT_EQ(SettingKeys().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const SettingKey& key = SettingKeys()[i];
    SCOPED_TRACE(key.name);
    EXPECT_EQ(key.name, expected[i].name);
    EXPECT_EQ((key.integer ? 1 : 0) + (key.option ? 1 : 0) + (key.hotKey ? 1 : 0), 1);
    EXPECT_EQ(ValueOf(defaults, key), expected[i].defaultValue);
  }
}

// Each key alone set away from its default survives a write and a read, into
// a new file and into a file that holds other things.
TEST(SettingKeys, EveryKeyRoundTrips) {
  const std::string existing = Lines({"; comment", "[Other]", "dark=1", "[Options]", "foo=bar"});
  for (const SettingKey& key : SettingKeys()) {
    SCOPED_TRACE(key.name);
    Settings settings;
    if (key.integer) {
      settings.*key.integer = key.name == "idEnding" ? 1 : -1234;
    } else if (key.option) {
      settings[*key.option] = !settings[*key.option];
    } else {
      // Kept as written, also when it names no key.
      settings.hotKeys[static_cast<std::size_t>(key.hotKey - kHotKeyRows.data())] = "win + Ctrl+q ?";
    }
    EXPECT_EQ(ParseSettings(SerializeSettings(settings, std::nullopt)), settings);
    EXPECT_EQ(ParseSettings(SerializeSettings(settings, existing)), settings);
  }
}

TEST(ParseSettings, ReadsValuesAsTheProfileFunctionsDo) {
  struct Row {
    const char* name;
    std::string content;
    std::function<void(Settings&)> expect;  // applied to the defaults
  };
  const std::vector<Row> rows = {
      // Nothing to read.
      {"empty", "", [](Settings&) {}},
      {"no section", "dark=1\r\n", [](Settings&) {}},
      {"other section", Lines({"[Other]", "dark=1"}), [](Settings&) {}},
      {"key above the section", Lines({"dark=1", "[Options]"}), [](Settings&) {}},
      {"comment", Lines({"[Options]", ";dark=1", "  ; xPos=1"}), [](Settings&) {}},
      // Values.
      {"5 is true", Lines({"[Options]", "dark=5"}), [](Settings& s) { s.window.dark = true; }},
      {"-1 is true", Lines({"[Options]", "capital=-1"}),
       [](Settings& s) { s.options.capital = true; }},
      {"0 clears a default", Lines({"[Options]", "clipboard=0", "insertYear=0"}),
       [](Settings& s) { s.options.clipboard = s.options.insertYear = false; }},
      {"abc is the default", Lines({"[Options]", "xPos=abc", "clipboard=abc"}), [](Settings&) {}},
      {"empty value", Lines({"[Options]", "xPos=", "yPos"}), [](Settings&) {}},
      {"hexadecimal", Lines({"[Options]", "xPos=$1F", "yPos=0x10", "dark=x0"}),
       [](Settings& s) {
         s.xPos = 31;
         s.yPos = 16;
       }},
      {"negative", Lines({"[Options]", "xPos=-20"}), [](Settings& s) { s.xPos = -20; }},
      {"32-bit", Lines({"[Options]", "xPos=2147483647", "yPos=2147483648"}),
       [](Settings& s) { s.xPos = 2147483647; }},
      {"trailing text", Lines({"[Options]", "xPos=12px"}), [](Settings&) {}},
      {"quoted", Lines({"[Options]", "xPos=\"12\"", "yPos='13'", "dark=\"1"}),
       [](Settings& s) {
         s.xPos = 12;
         s.yPos = 13;
       }},
      // idEnding other than 0 or 1 reads as 0.
      {"idEnding 1", Lines({"[Options]", "idEnding=1"}), [](Settings& s) { s.idEnding = 1; }},
      {"idEnding 7", Lines({"[Options]", "idEnding=7"}), [](Settings&) {}},
      {"idEnding -1", Lines({"[Options]", "idEnding=-1"}), [](Settings&) {}},
      // Names.
      {"any case", Lines({"[OPTIONS]", "DARK=1", "xpos=7", "CapitalFIRST=1"}),
       [](Settings& s) {
         s.window.dark = s.options.capitalFirst = true;
         s.xPos = 7;
       }},
      {"spaces around", Lines({" [ Options ] ", "  dark  =  1  ", "\txPos\t=\t9\t"}),
       [](Settings& s) {
         s.window.dark = true;
         s.xPos = 9;
       }},
      {"first line wins", Lines({"[Options]", "xPos=abc", "xPos=5", "dark=1", "dark=0"}),
       [](Settings& s) { s.window.dark = true; }},
      {"first section wins", Lines({"[Options]", "xPos=1", "[Options]", "yPos=2"}),
       [](Settings& s) { s.xPos = 1; }},
      {"section ends at the next", Lines({"[Options]", "xPos=1", "[Other]", "yPos=2"}),
       [](Settings& s) { s.xPos = 1; }},
      // Line ends and a byte-order mark.
      {"LF only", Lines({"[Options]", "xPos=3", "dark=1"}, "\n"),
       [](Settings& s) {
         s.xPos = 3;
         s.window.dark = true;
       }},
      {"no final line end", "[Options]\r\nxPos=3", [](Settings& s) { s.xPos = 3; }},
      {"UTF-8 BOM", "\xEF\xBB\xBF" + Lines({"[Options]", "dark=1"}),
       [](Settings& s) { s.window.dark = true; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings expected;
    row.expect(expected);
    EXPECT_EQ(ParseSettings(row.content), expected);
  }
}

TEST(SerializeSettings, NewFileHoldsAllKeysInWriteOrder) {
  Settings settings;
  settings.xPos = -8;
  settings.idEnding = 1;
  settings.window.dark = true;
  settings.options.clipboard = false;
  EXPECT_EQ(SerializeSettings(settings, std::nullopt),
            "[Options]\r\n"
            "xPos=-8\r\nyPos=200\r\nidEnding=1\r\ncapital=0\r\ncapitalFirst=0\r\ndayNum=0\r\n"
            "monthNum=0\r\nyearNum=0\r\nclipboard=0\r\nbracketText=0\r\nbracketDate=0\r\n"
            "insert=0\r\ninsertYear=1\r\ninsertDot=0\r\ninsertNull=0\r\nautoStart=0\r\n"
            "stayTop=0\r\ndark=1\r\nhotKeySelection=Ctrl+Alt+Shift+F10\r\n"
            "hotKeyClipboard=Ctrl+Alt+Shift+F11\r\nhotKeyRestore=Ctrl+Alt+Shift+F12\r\nautoPaste=0\r\n");
  // An empty file is written like a new one.
  EXPECT_EQ(SerializeSettings(settings, ""), SerializeSettings(settings, std::nullopt));
}

TEST(SerializeSettings, UpdatesAnExistingFileInPlace) {
  Settings s;
  s.xPos = 12;
  s.window.dark = true;
  struct Row {
    const char* name;
    std::string existing;
    std::string expected;
  };
  const std::vector<Row> rows = {
      // Known lines rewritten where they stand (the file's spelling of the
      // name kept), everything else byte for byte, missing keys after the
      // section's last non-blank line.
      {"in place",
       Lines({"; settings", "[Other]", "xPos = 1 ", "", "[options]", "  DARK = 0 ", "unknown=7",
              "xPos=1", "", "", "[Last]", "x=1"}),
       Lines({"; settings", "[Other]", "xPos = 1 ", "", "[options]", "DARK=1", "unknown=7",
              "xPos=12"}) +
           KeyLines(s, {"xPos", "dark"}) + Lines({"", "", "[Last]", "x=1"})},
      {"only a header", Lines({"[Options]"}), Lines({"[Options]"}) + KeyLines(s)},
      {"header without line end", "[Options]", Lines({"[Options]"}) + KeyLines(s)},
      {"last key without line end", "[Options]\r\nxPos=1",
       Lines({"[Options]", "xPos=12"}) + KeyLines(s, {"xPos"})},
      {"key without value", Lines({"[Options]", "dark"}),
       Lines({"[Options]", "dark=1"}) + KeyLines(s, {"dark"})},
      // Only the first line of a key, and the first section, are the ones read.
      {"duplicate key", Lines({"[Options]", "dark=0", "dark=0"}),
       Lines({"[Options]", "dark=1", "dark=0"}) + KeyLines(s, {"dark"})},
      {"duplicate section", Lines({"[Options]", "dark=0", "[Options]", "xPos=1"}),
       Lines({"[Options]", "dark=1"}) + KeyLines(s, {"dark"}) + Lines({"[Options]", "xPos=1"})},
      // No section: appended at the end.
      {"no section", Lines({"[Other]", "a=1"}),
       Lines({"[Other]", "a=1", "[Options]"}) + KeyLines(s)},
      {"no section, no final line end", "[Other]\r\na=1",
       Lines({"[Other]", "a=1", "[Options]"}) + KeyLines(s)},
      {"blank lines only", "\r\n\r\n", Lines({"", "", "[Options]"}) + KeyLines(s)},
      // A file with LF line ends gets LF lines; a byte-order mark stays.
      {"LF only", Lines({"[Options]", "dark=0", "x=1"}, "\n"),
       Lines({"[Options]", "dark=1", "x=1"}, "\n") + KeyLines(s, {"dark"}, "\n")},
      {"UTF-8 BOM", "\xEF\xBB\xBF" + Lines({"[Options]", "dark=0"}),
       "\xEF\xBB\xBF" + Lines({"[Options]", "dark=1"}) + KeyLines(s, {"dark"})},
      // A rewritten line keeps its own line end.
      {"mixed line ends", "[Options]\r\ndark=0\nx=1\r\n",
       "[Options]\r\ndark=1\nx=1\r\n" + KeyLines(s, {"dark"})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string written = SerializeSettings(s, row.existing);
    EXPECT_EQ(written, row.expected);
    EXPECT_EQ(ParseSettings(written), s);
  }
}

// The program's own file, saved again, comes out as a new file would.
TEST(SerializeSettings, OwnFileRewritesToTheSameBytesAsANewOne) {
  Settings before;
  Settings after;
  after.xPos = 1;
  after.options.insertNull = true;
  after.options.insertYear = false;
  const std::string file = SerializeSettings(before, std::nullopt);
  EXPECT_EQ(SerializeSettings(after, file), SerializeSettings(after, std::nullopt));
}

// A hot-key value is held to kMaxHotKeyValueBytes: a longer one is kept as
// its start and "…" (cut between UTF-8 characters), names no chord, and its
// line goes back to the file as it stood while the settings keep it.
TEST(ParseSettings, OverlongHotKeyValueIsBoundedAndItsLineKept) {
  std::string cyrillic = "x";
  for (int i = 0; i < 200; ++i) cyrillic += "Ф";
  std::string kept;
  for (int i = 0; i < 127; ++i) kept += "Ф";
  struct Case {
    std::string value;
    std::string held;
  };
  const std::vector<Case> cases = {
      {std::string(kMaxHotKeyValueBytes, 'F'), std::string(kMaxHotKeyValueBytes, 'F')},
      {std::string(kMaxHotKeyValueBytes + 1, 'F'), std::string(kMaxHotKeyValueBytes, 'F') + "…"},
      {std::string(5 * 1024 * 1024, 'A'), std::string(kMaxHotKeyValueBytes, 'A') + "…"},
      {"Ctrl+" + std::string(5 * 1024 * 1024, '+'),
       "Ctrl+" + std::string(kMaxHotKeyValueBytes - 5, '+') + "…"},
      {cyrillic, "x" + kept + "…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.size());
    const std::string line = "hotKeyClipboard=" + c.value;
    const std::string file = Lines({"; mine", "[Options]", "dark=1", line, "xPos=7"});
    const Settings settings = ParseSettings(file);
    EXPECT_EQ(settings.hotKeys[1], c.held);
    EXPECT_FALSE(ParseKeyChord(settings.hotKeys[1]).readable);
    EXPECT_TRUE(settings.window.dark);
    EXPECT_EQ(settings.xPos, 7);
    // Saved unchanged: the file comes back whole; a moved window changes its
    // own line only.
    const std::string saved = SerializeSettings(settings, file);
    Settings moved = settings;
    moved.xPos = 8;
    const std::string savedMoved = SerializeSettings(moved, file);
    EXPECT_TRUE(saved.starts_with(file));
    EXPECT_TRUE(savedMoved.starts_with(Lines({"; mine", "[Options]", "dark=1", line, "xPos=8"})));
    // A value the program sets itself is written as it is.
    moved.hotKeys[1] = "Ctrl+F9";
    EXPECT_NE(SerializeSettings(moved, file).find("hotKeyClipboard=Ctrl+F9\r\n"),
              std::string::npos);
  }
}

// Without a settings file: "буфер обмена" and "слово \"года\"" on, every
// other option off; "слово \"Одна\"" is never kept.
TEST(OptionTable, DefaultsAndKeys) {
  OptionSet expected;
  expected.clipboard = expected.insertYear = true;
  EXPECT_EQ(Settings{}.options, expected);
  EXPECT_EQ(Settings{}.window, WindowOptions{});
  Settings s;
  for (const OptionRow& row : kOptionRows) s[row] = true;
  const Settings read = ParseSettings(SerializeSettings(s, std::nullopt));
  for (const OptionRow& row : kOptionRows) {
    SCOPED_TRACE(row.caption);
    EXPECT_EQ(read[row], !row.key.empty());
  }
}

}  // namespace
}  // namespace tesmira
