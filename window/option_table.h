// The options: every check box the user ticks, one row each.
//
// A row says all there is to say about one option: the value it sets (an
// output option of the engine, or one of the window's own), the control and
// its caption, the settings file's key, the value without a settings file,
// the command-line flag, and whether ticking it converts the date again. The
// settings file, the window logic, both windows and tesmira-cli all read this
// table; adding an option is one row here plus its effect on the output.
//
// The rows stand in the order the settings file lists the keys; the hot keys'
// stand between "dark" and "autoPaste" there (window/settings.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/options.h"
#include "window/control_ids.h"
#include "window/view.h"

namespace tesmira {

// The window's own options, kept in the settings file beside the output ones.
struct WindowOptions {
  bool autoStart = false;  // "автостарт"
  bool stayTop = false;    // "поверх окон"
  bool dark = false;       // "темная тема"
  bool autoPaste = false;  // "вставлять сразу": the selection hot key pastes the words
  friend constexpr bool operator==(const WindowOptions&, const WindowOptions&) = default;
};

struct OptionRow {
  CheckBox box;
  ControlId control;
  std::string_view caption;           // UTF-8, as the box shows it
  std::string_view key;               // in the settings file; empty: not kept between runs
  bool OptionSet::*output = nullptr;  // exactly one of these two is set
  bool WindowOptions::*window = nullptr;
  bool byDefault = false;  // without a settings file (or without the key)
  // tesmira-cli's flag that ticks it, and its help; an option that is on by
  // default also has "--no-" + flag, with its own help.
  std::string_view cliFlag = {};
  std::string_view cliHelp = {};
  std::string_view cliHelpOff = {};
  bool converts = true;  // ticking or unticking it converts the date again
};

// clang-format off
inline constexpr std::array<OptionRow, kCheckBoxCount> kOptionRows = {{
  {CheckBox::Capital,      kIdCbCapital,      "заглавными",      "capital",
   &OptionSet::capital,      nullptr, false, "--capital",       "заглавными буквами"},
  {CheckBox::CapitalFirst, kIdCbCapitalFirst, "с заглавной",     "capitalFirst",
   &OptionSet::capitalFirst, nullptr, false, "--capital-first", "с заглавной буквы"},
  {CheckBox::DayNum,       kIdCbDayNum,       "день числом",     "dayNum",
   &OptionSet::dayNum,       nullptr, false, "--day-num",       "день числом"},
  {CheckBox::MonthNum,     kIdCbMonthNum,     "месяц числом",    "monthNum",
   &OptionSet::monthNum,     nullptr, false, "--month-num",     "месяц числом"},
  {CheckBox::YearNum,      kIdCbYearNum,      "год числом",      "yearNum",
   &OptionSet::yearNum,      nullptr, false, "--year-num",      "год числом"},
  // The command line has no clipboard.
  {CheckBox::Clipboard,    kIdCbClipboard,    "буфер обмена",    "clipboard",
   &OptionSet::clipboard,    nullptr, true,  {}, {}, {}, /*converts=*/false},
  {CheckBox::BracketText,  kIdCbBracketText,  "текст в скобки",  "bracketText",
   &OptionSet::bracketText,  nullptr, false, "--bracket-text",  "текст в скобках"},
  {CheckBox::BracketDate,  kIdCbBracketDate,  "дата в скобки",   "bracketDate",
   &OptionSet::bracketDate,  nullptr, false, "--bracket-date",  "числовая дата в скобках"},
  {CheckBox::Insert,       kIdCbInsert,       "добавить дату",   "insert",
   &OptionSet::insert,       nullptr, false, "--insert",        "числовая дата впереди"},
  {CheckBox::InsertYear,   kIdCbInsertYear,   "слово \"года\"",  "insertYear",
   &OptionSet::insertYear,   nullptr, true,  "--insert-year",   "слово \"года\" в конце",
   "без слова \"года\""},
  {CheckBox::InsertDot,    kIdCbInsertDot,    "точка в конце",   "insertDot",
   &OptionSet::insertDot,    nullptr, false, "--insert-dot",    "точка в конце"},
  {CheckBox::InsertNull,   kIdCbInsertNull,   "добавить ноль",   "insertNull",
   &OptionSet::insertNull,   nullptr, false, "--insert-null",
   "ноль перед днём и месяцем меньше 10"},
  // Not kept: every start begins with it unticked.
  {CheckBox::InsertOne,    kIdCbInsertOne,    "слово \"Одна\"",  {},
   &OptionSet::insertOne,    nullptr, false, "--insert-one",
   "слово \"Одна\" перед годом, начинающимся с 1"},
  {CheckBox::Auto,         kIdCbAuto,         "автостарт",       "autoStart",
   nullptr, &WindowOptions::autoStart, false, {}, {}, {}, false},
  {CheckBox::StayTop,      kIdCbStayTop,      "поверх окон",     "stayTop",
   nullptr, &WindowOptions::stayTop,   false, {}, {}, {}, false},
  {CheckBox::Dark,         kIdCbDark,         "темная тема",     "dark",
   nullptr, &WindowOptions::dark,      false, {}, {}, {}, false},
  // The file lists its key after the hot keys', which came before it.
  {CheckBox::AutoPaste,    kIdCbAutoPaste,    "вставлять сразу", "autoPaste",
   nullptr, &WindowOptions::autoPaste, false, {}, {}, {}, false},
}};
// clang-format on

constexpr const OptionRow& OptionOf(CheckBox box) noexcept {
  for (const OptionRow& row : kOptionRows) {
    if (row.box == box) return row;
  }
  return kOptionRows[0];  // unreachable: every box has its row (checked below)
}

constexpr ControlId CheckBoxControl(CheckBox box) noexcept { return OptionOf(box).control; }

constexpr std::optional<CheckBox> CheckBoxOfControl(int id) noexcept {
  for (const OptionRow& row : kOptionRows) {
    if (row.control == id) return row.box;
  }
  return std::nullopt;
}

constexpr std::string_view CaptionOf(ControlId control) noexcept {
  for (const OptionRow& row : kOptionRows) {
    if (row.control == control) return row.caption;
  }
  return {};
}

// The options as they are without a settings file.
constexpr OptionSet DefaultOutputOptions() noexcept {
  OptionSet options;
  for (const OptionRow& row : kOptionRows) {
    if (row.output != nullptr) options.*row.output = row.byDefault;
  }
  return options;
}
constexpr WindowOptions DefaultWindowOptions() noexcept {
  WindowOptions options;
  for (const OptionRow& row : kOptionRows) {
    if (row.window != nullptr) options.*row.window = row.byDefault;
  }
  return options;
}

constexpr bool OptionTableIsConsistent() noexcept {
  for (std::size_t i = 0; i < kOptionRows.size(); ++i) {
    const OptionRow& a = kOptionRows[i];
    if ((a.output == nullptr) == (a.window == nullptr)) return false;
    if (a.caption.empty()) return false;
    for (std::size_t j = i + 1; j < kOptionRows.size(); ++j) {
      const OptionRow& b = kOptionRows[j];
      if (a.box == b.box || a.control == b.control) return false;
      if (!a.key.empty() && a.key == b.key) return false;
      if (!a.cliFlag.empty() && a.cliFlag == b.cliFlag) return false;
    }
  }
  return true;
}
static_assert(OptionTableIsConsistent());

}  // namespace tesmira
