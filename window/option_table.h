// The options: every check box the user ticks, one row each.
//
// A row says all there is to say about one option: the box's caption and its
// place on the form, the value it sets (an output option of the engine, or
// one of the window's own), the settings file's key, the value without a
// settings file, tesmira-cli's flag, and whether ticking it converts the date
// again. The box's control id is the row's place in the table,
// kIdFirstOptionBox + i, and the code and the tests name a box by the value
// it sets: OptionBox(&OptionSet::capital), OptionBox(&WindowOptions::dark).
// The settings file, the window logic, the window's controls table
// (window/controls.h), both windows and tesmira-cli all read this table.
//
// Adding an output option is one row here and the option itself: its member
// in engine/options.h and its effect on the words in engine/conversion.cpp.
// A window option is a row, its member of WindowOptions below and what the
// window does when it is ticked (MainWindow::CheckBoxToggled).
//
// The rows stand in the order the settings file lists the keys; the hot keys'
// stand between "dark" and "autoPaste" there (window/settings.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "engine/options.h"
#include "window/control_ids.h"

namespace tesmira {

// The window's own options, kept in the settings file beside the output ones.
struct WindowOptions {
  bool autoStart = false;  // "автостарт"
  bool stayTop = false;    // "поверх окон"
  bool dark = false;       // "темная тема"
  bool autoPaste = false;  // "вставлять сразу": the selection hot key pastes the words
  friend constexpr bool operator==(const WindowOptions&, const WindowOptions&) = default;
};

// Where a box stands: in which frame, its place relative to the frame, and
// its place in the frame's keyboard order (window/controls.h).
struct BoxPlace {
  ControlId frame;
  Rect96 place;
  int tabOrder;
};

struct OptionRow {
  std::string_view caption;           // UTF-8, as the box shows it
  std::string_view key;               // in the settings file; empty: not kept between runs
  bool OptionSet::*output = nullptr;  // exactly one of these two is set
  bool WindowOptions::*window = nullptr;
  bool byDefault = false;  // without a settings file (or without the key)
  BoxPlace at;
  // tesmira-cli's flag that ticks it, and its help; an option that is on by
  // default also has "--no-" + flag, with its own help.
  std::string_view cliFlag = {};
  std::string_view cliHelp = {};
  std::string_view cliHelpOff = {};
  bool converts = true;  // ticking or unticking it converts the date again
};

// clang-format off
inline constexpr auto kOptionRows = std::to_array<OptionRow>({
  {"заглавными",      "capital",      &OptionSet::capital, nullptr,       false,
   {kIdGbOptions, {8, 64, 105, 17}, 0},  "--capital", "заглавными буквами"},
  {"с заглавной",     "capitalFirst", &OptionSet::capitalFirst, nullptr,  false,
   {kIdGbOptions, {8, 48, 105, 17}, 9},  "--capital-first", "с заглавной буквы"},
  {"день числом",     "dayNum",       &OptionSet::dayNum, nullptr,        false,
   {kIdGbOptions, {8, 80, 105, 17}, 7},  "--day-num", "день числом"},
  {"месяц числом",    "monthNum",     &OptionSet::monthNum, nullptr,      false,
   {kIdGbOptions, {8, 96, 105, 17}, 8},  "--month-num", "месяц числом"},
  {"год числом",      "yearNum",      &OptionSet::yearNum, nullptr,       false,
   {kIdGbOptions, {8, 112, 105, 17}, 5}, "--year-num", "год числом"},
  // The command line has no clipboard.
  {"буфер обмена",    "clipboard",    &OptionSet::clipboard, nullptr,     true,
   {kIdGbOptions, {8, 16, 105, 17}, 1},  {}, {}, {}, /*converts=*/false},
  {"текст в скобки",  "bracketText",  &OptionSet::bracketText, nullptr,   false,
   {kIdGbOptions, {8, 128, 105, 17}, 3}, "--bracket-text", "текст в скобках"},
  {"дата в скобки",   "bracketDate",  &OptionSet::bracketDate, nullptr,   false,
   {kIdGbOptions, {8, 144, 105, 17}, 4}, "--bracket-date", "числовая дата в скобках"},
  {"добавить дату",   "insert",       &OptionSet::insert, nullptr,        false,
   {kIdGbInsert, {8, 16, 97, 17}, 0},    "--insert", "числовая дата впереди"},
  {"слово \"года\"",  "insertYear",   &OptionSet::insertYear, nullptr,    true,
   {kIdGbInsert, {8, 52, 97, 17}, 2},    "--insert-year", "слово \"года\" в конце",
     "без слова \"года\""},
  {"точка в конце",   "insertDot",    &OptionSet::insertDot, nullptr,     false,
   {kIdGbInsert, {8, 70, 105, 17}, 1},   "--insert-dot", "точка в конце"},
  {"добавить ноль",   "insertNull",   &OptionSet::insertNull, nullptr,    false,
   {kIdGbInsert, {8, 88, 105, 17}, 3},   "--insert-null",
     "ноль перед днём и месяцем меньше 10"},
  // Not kept: every start begins with it unticked.
  {"слово \"Одна\"",  {},             &OptionSet::insertOne, nullptr,     false,
   {kIdGbInsert, {8, 34, 97, 17}, 4},    "--insert-one",
     "слово \"Одна\" перед годом, начинающимся с 1"},
  {"автостарт",       "autoStart",    nullptr, &WindowOptions::autoStart, false,
   {kIdGbOptions, {8, 160, 105, 17}, 6}, {}, {}, {}, false},
  {"поверх окон",     "stayTop",      nullptr, &WindowOptions::stayTop,   false,
   {kIdGbOptions, {8, 176, 105, 17}, 10}, {}, {}, {}, false},
  {"темная тема",     "dark",         nullptr, &WindowOptions::dark,      false,
   {kIdGbOptions, {8, 192, 105, 17}, 11}, {}, {}, {}, false},
  // Its key comes after the hot keys' in the file; its box follows "буфер
  // обмена", whose words it pastes.
  {"вставлять сразу", "autoPaste",    nullptr, &WindowOptions::autoPaste, false,
   {kIdGbOptions, {8, 32, 105, 17}, 2},  {}, {}, {}, false},
});
// clang-format on

// The ids of the boxes follow the form's other controls' (window/control_ids.h):
// the box of kOptionRows[row] is kIdFirstOptionBox + row.
inline constexpr int kControlIdCount =
    kIdFirstOptionBox - kIdGbDate + static_cast<int>(kOptionRows.size());

constexpr ControlId OptionBox(std::size_t row) noexcept {
  return static_cast<ControlId>(kIdFirstOptionBox + static_cast<int>(row));
}

// The box of the row that sets an option. Only the compiler works it out, so
// a member that no row sets fails the build.
consteval ControlId OptionBox(bool OptionSet::*output) {
  for (std::size_t i = 0; i < kOptionRows.size(); ++i) {
    if (output != nullptr && kOptionRows[i].output == output) return OptionBox(i);
  }
  throw "no row of kOptionRows sets this output option";
}
consteval ControlId OptionBox(bool WindowOptions::*window) {
  for (std::size_t i = 0; i < kOptionRows.size(); ++i) {
    if (window != nullptr && kOptionRows[i].window == window) return OptionBox(i);
  }
  throw "no row of kOptionRows sets this window option";
}

// The row of an option box's control; nullptr for a control that is no option box.
constexpr const OptionRow* FindOption(int control) noexcept {
  if (control < kIdFirstOptionBox) return nullptr;
  const auto row = static_cast<std::size_t>(control - kIdFirstOptionBox);
  return row < kOptionRows.size() ? &kOptionRows[row] : nullptr;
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
      // OptionBox finds a box by what it sets.
      if (a.output != nullptr && a.output == b.output) return false;
      if (a.window != nullptr && a.window == b.window) return false;
      if (!a.key.empty() && a.key == b.key) return false;
      if (!a.cliFlag.empty() && a.cliFlag == b.cliFlag) return false;
    }
  }
  return true;
}
static_assert(OptionTableIsConsistent());
// The first and the last box have their rows, the ids on either side none.
static_assert(FindOption(kIdFirstOptionBox - 1) == nullptr);
static_assert(FindOption(kIdFirstOptionBox) == &kOptionRows.front());
static_assert(FindOption(OptionBox(kOptionRows.size() - 1)) == &kOptionRows.back());
static_assert(FindOption(OptionBox(kOptionRows.size())) == nullptr);

}  // namespace tesmira
