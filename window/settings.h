// Settings: the window's position, the ending and fifteen check boxes, kept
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

#include "engine/options.h"
#include "window/option_table.h"

namespace tesmira {

struct Settings {
  int xPos = 450;
  int yPos = 200;
  int idEnding = 0;  // 0 Neuter, 1 Genitive; other values read as 0
  // "слово \"Одна\"" has no key: it is always off here.
  OptionSet options = DefaultOutputOptions();
  WindowOptions window = DefaultWindowOptions();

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
  int Settings::*integer = nullptr;  // exactly one of these two is set
  const OptionRow* option = nullptr;
};

// The eighteen keys in write order.
std::span<const SettingKey> SettingKeys() noexcept;

// Never fails: a missing key or a value that is not an integer gives the default.
Settings ParseSettings(std::string_view fileContent);
// The new file content, `existing` (nullopt: no file yet) updated in place.
std::string SerializeSettings(const Settings& settings, std::optional<std::string_view> existing);

}  // namespace tesmira
