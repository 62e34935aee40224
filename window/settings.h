// Settings: the window's position, the ending, sixteen check boxes and the hot keys, kept
// between runs in the settings file (an INI file, section "Options").
//
// The keys are the place, the ending, and the options of the option table
// (window/option_table.h) that have one, in the table's order: loading,
// saving and the tests walk SettingKeys(), the file's write order.
//
//   Settings s = ParseSettings("[Options]\r\ndark=5\r\nxPos=abc\r\n");
//   // s.dark == true, s.xPos == 450 (not a number: the default)
//
// SerializeSettings updates an existing file the way the Windows profile
// functions would: section and key names match without regard to case, each
// known key's line is rewritten where it stands, missing keys are appended to
// the section, a missing section is appended, every other line is kept byte
// for byte; lines end in CR LF.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <array>

#include "engine/options.h"
#include "window/option_table.h"
#include "window/platform.h"

namespace tesmira {

// The hot keys as the user writes them in the file (see key_chord.h); the
// texts are kept as written, also when they name no key.
struct HotKeyRow {
  HotKey key;
  std::string_view settingKey;
  std::string_view byDefault;
  std::string_view description;  // what the key does, for the desktop and the reports
};
inline constexpr std::array<HotKeyRow, 3> kHotKeyRows = {{
    {HotKey::ConvertSelection, "hotKeySelection", "Ctrl+Alt+Shift+F10",
     "Дата прописью из выделенного текста"},
    {HotKey::ConvertClipboard, "hotKeyClipboard", "Ctrl+Alt+Shift+F11",
     "Дата прописью из буфера обмена"},
    {HotKey::Restore, "hotKeyRestore", "Ctrl+Alt+Shift+F12", "Показать окно Tesmira"},
}};

struct Settings {
  int xPos = 450;
  int yPos = 200;
  int idEnding = 0;  // 0 Neuter, 1 Genitive; other values read as 0
  // "слово \"Одна\"" has no key: it is always off here.
  OptionSet options = DefaultOutputOptions();
  WindowOptions window = DefaultWindowOptions();
  // In kHotKeyRows' order.
  std::array<std::string, kHotKeyRows.size()> hotKeys = {std::string(kHotKeyRows[0].byDefault),
                                                         std::string(kHotKeyRows[1].byDefault),
                                                         std::string(kHotKeyRows[2].byDefault)};

  // The value of an option's box.
  bool& operator[](const OptionRow& row) noexcept {
    return row.output != nullptr ? options.*row.output : window.*row.window;
  }
  bool operator[](const OptionRow& row) const noexcept {
    return row.output != nullptr ? options.*row.output : window.*row.window;
  }

  friend bool operator==(const Settings&, const Settings&) = default;
};

inline constexpr std::string_view kSettingsSection = "Options";

struct SettingKey {
  std::string_view name;
  int Settings::*integer = nullptr;  // exactly one of these three is set
  const OptionRow* option = nullptr;
  const HotKeyRow* hotKey = nullptr;
};

// The twenty-two keys in write order.
std::span<const SettingKey> SettingKeys() noexcept;

// Never fails: a missing key or a value that is not an integer gives the default.
Settings ParseSettings(std::string_view fileContent);
// The new file content, `existing` (nullopt: no file yet) updated in place.
std::string SerializeSettings(const Settings& settings, std::optional<std::string_view> existing);

}  // namespace tesmira
