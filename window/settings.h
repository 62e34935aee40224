// Settings: the window's place, the ending, the ticks of the option boxes and
// the hot keys' chords. They are the window's model: MainWindow keeps them up
// to date from the handlers and decides by them, the boxes only show them.
// Everything but "слово \"Одна\"" is kept between runs in the settings file
// (an INI file, section "Options").
//
// The file's keys are the place, the ending, the options of the option table
// (window/option_table.h) that have one, in the table's order, and the hot
// keys of window/hot_key_table.h after "dark": loading, saving and the tests
// walk SettingKeys(), the file's write order.
//
//   Settings s = ParseSettings("[Options]\r\ndark=5\r\nxPos=abc\r\n");
//   // s.window.dark == true, s.xPos == 450 (not a number: the default)
//
// SerializeSettings updates an existing file the way the Windows profile
// functions would: section and key names match without regard to case, each
// known key's line is rewritten where it stands, missing keys are appended to
// the section, a missing section is appended, every other line is kept byte
// for byte. A new file's lines end in CR LF; lines added to a file end as its
// first line does.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/options.h"
#include "window/hot_key_table.h"
#include "window/option_table.h"
#include "window/platform.h"

namespace tesmira {

// The hot keys' chords without a settings file.
inline std::array<std::string, kHotKeyRows.size()> DefaultHotKeyTexts() {
  std::array<std::string, kHotKeyRows.size()> texts;
  for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) texts[i] = kHotKeyRows[i].byDefault;
  return texts;
}

struct Settings {
  int xPos = 450;
  int yPos = 200;
  int idEnding = 0;  // 0 Neuter, 1 Genitive; other values read as 0
  // "слово \"Одна\"" has no key: every run starts with it off.
  OptionSet options = DefaultOutputOptions();
  WindowOptions window = DefaultWindowOptions();
  // The hot keys' chords as the file writes them (key_chord.h), in kHotKeyRows'
  // order; kept as written, also when they name no key.
  std::array<std::string, kHotKeyRows.size()> hotKeys = DefaultHotKeyTexts();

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

// A settings file is a few hundred bytes; one of more than this is something
// else (a log written to the wrong name, a disk image) and is never read or
// written over.
inline constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;
// The longest hot-key value kept: no chord's name comes near it. A longer one
// is kept as its first bytes and "…", which names no chord, and its line is
// written back as it stands.
inline constexpr std::size_t kMaxHotKeyValueBytes = 256;

// Why a settings file that is there was not read, for the report below.
inline constexpr std::string_view kSettingsNotAFile = "это не обычный файл";
inline constexpr std::string_view kSettingsTooLarge = "больше 64 КБ";
inline constexpr std::string_view kSettingsNoRights = "нет прав на чтение";
inline constexpr std::string_view kSettingsReadFailed = "ошибка чтения";

// What the user is told once when the settings file is there but cannot be
// read whole, so it is left as it is: where the settings are kept instead,
// or (keptIn empty) that they are not saved at all.
std::string UnreadableSettingsReport(std::string_view file, std::string_view why,
                                     std::string_view keptIn);

struct SettingKey {
  std::string_view name;
  int Settings::*integer = nullptr;  // exactly one of these three is set
  const OptionRow* option = nullptr;
  const HotKeyRow* hotKey = nullptr;
};

// The keys in write order.
std::span<const SettingKey> SettingKeys() noexcept;

// Never fails: a missing key or a value that is not an integer gives the default.
Settings ParseSettings(std::string_view fileContent);
// The new file content, `existing` (nullopt: no file yet) updated in place.
std::string SerializeSettings(const Settings& settings, std::optional<std::string_view> existing);

}  // namespace tesmira
