// Settings: the window's position, the ending and fifteen check boxes, kept
// between runs in the settings file (an INI file, section "Options").
//
// Each key is one row of kSettingKeys: loading, saving and the tests walk that
// one table, in the file's write order.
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

namespace tesmira {

struct Settings {
  int xPos = 450;
  int yPos = 200;
  int idEnding = 0;  // 0 Neuter, 1 Genitive; other values read as 0
  bool capital = false;
  bool capitalFirst = false;
  bool dayNum = false;
  bool monthNum = false;
  bool yearNum = false;
  bool clipboard = true;
  bool bracketText = false;
  bool bracketDate = false;
  bool insert = false;
  bool insertDot = false;
  bool insertNull = false;
  bool insertYear = true;
  bool autoStart = false;
  bool stayTop = false;
  bool dark = false;

  friend bool operator==(const Settings&, const Settings&) = default;
};

inline constexpr std::string_view kSettingsSection = "Options";

struct SettingKey {
  std::string_view name;
  int Settings::*integer = nullptr;  // exactly one of these two is set
  bool Settings::*boolean = nullptr;
};

// The eighteen keys in write order.
std::span<const SettingKey> SettingKeys() noexcept;

// Never fails: a missing key or a value that is not an integer gives the default.
Settings ParseSettings(std::string_view fileContent);
// The new file content, `existing` (nullopt: no file yet) updated in place.
std::string SerializeSettings(const Settings& settings, std::optional<std::string_view> existing);

// The options of the file that the window's option boxes show; insertOne is
// never stored and is off.
OptionSet OptionsFromSettings(const Settings& settings) noexcept;

}  // namespace tesmira
