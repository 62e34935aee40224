// The main window's controls as data: one row per control, in 96-DPI pixels.
// kFormControls holds every control but the option boxes, one row per
// ControlId (window/control_ids.h); the option boxes are the option table's
// rows, whose ids follow in the table's order (window/option_table.h), so
// nothing here changes for a new option. kControls is all of them.
//
// A view (the Win32 window, the Qt window) walks kControls to build the window
// and scales every figure by its own DPI, x * dpi / 96. Nothing here knows a
// windowing system, so every view lays the window out from the same numbers.
//
// A control's place is relative to its parent: the window's client area, or
// the group box it sits in (a group box's client origin is its own top-left
// corner). AbsolutePlace96 gives the place in the window's client area.
//
//   const ControlInfo* info = FindControl(OptionBox(&OptionSet::capital));
//   Rect96 r = AbsolutePlace96(*info);  // {280, 72, 105, 17}: 272 + 8, 8 + 64
//
// Keyboard order: tabOrder numbers a control among its siblings (0 first);
// a container's children follow the container. Labels take no part (-1).
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "base/version.h"
#include "window/control_ids.h"
#include "window/option_table.h"
#include "window/view.h"

namespace tesmira {

enum class ControlKind {
  GroupBox,      // a captioned frame holding other controls
  RadioGroup,    // a group box holding radio buttons, exactly one ticked
  RadioButton,   // an item of a RadioGroup
  Label,         // static text
  DropDownList,  // a drop-down list without typing
  Edit,          // one-line text field
  Memo,          // multi-line text field
  CheckBox,
  PushButton,
};

inline constexpr int kNoParent = 0;  // the window's client area
inline constexpr int kCheckBoxHeight96 = 17;

// Items of the drop-down lists that have fixed ones.
inline constexpr std::array<std::string_view, 31> kDayItems = {
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14", "15", "16",
    "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"};
inline constexpr std::array<std::string_view, 12> kMonthItems = {
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12"};
inline constexpr std::array<std::string_view, 2> kLangItems = {"English", "Russian"};

struct ControlInfo {
  ControlId id;
  ControlKind kind;
  int parent = kNoParent;         // kNoParent or the ControlId of a group box
  Rect96 place;                   // relative to the parent
  std::string_view caption = {};  // UTF-8
  int tabOrder = -1;              // among the siblings; -1: not in the keyboard order
  std::span<const std::string_view> items = {};  // initial list items
  bool checked = false;  // check boxes and radio buttons, before the settings apply
  bool visible = true;
  int typedLimit = 0;  // an Edit takes at most this many typed characters; 0: no limit
};

struct Rgb {
  unsigned char red = 0, green = 0, blue = 0;
};

struct WindowInfo {
  int clientWidth96 = 0;
  int clientHeight96 = 0;
  std::string_view caption;  // UTF-8
  std::string_view fontFace;
  int fontHeight96 = 0;  // negative: character height without internal leading
  // "темная тема": one grey for the window, the frames, labels and boxes, and
  // the lists and text fields.
  Rgb darkColour;
};

inline constexpr WindowInfo kMainWindowInfo = {
    .clientWidth96 = 403,
    .clientHeight96 = 285,
    .caption = TESMIRA_APP_TITLE,
    .fontFace = "MS Sans Serif",
    .fontHeight96 = -11,  // 8 points at 96 DPI
    .darkColour = {128, 128, 128},
};

// The item that opens the hot-key dialog, in every menu that has it.
inline constexpr std::string_view kHotKeysItem = "Горячие клавиши…";

// The notification-area icon's menu.
struct MenuItem {
  MenuId id;
  std::string_view caption;  // UTF-8
};
inline constexpr std::array<MenuItem, 3> kTrayMenu = {{
    {kIdPmShow, "Показать"},
    {kIdPmHotKeys, kHotKeysItem},
    {kIdPmClose, "Закрыть"},
}};

// Every control but the option boxes, which window/option_table.h places.
// clang-format off
inline constexpr std::array<ControlInfo, 17> kFormControls = {{
  // Window children; tabOrder is the keyboard order among them.
  {kIdGbDate,        ControlKind::GroupBox,   kNoParent, {8, 8, 129, 137},    " Выбрать дату ", 5},
  {kIdGbInput,       ControlKind::GroupBox,   kNoParent, {8, 152, 129, 73},   " Ввод даты ", 6},
  {kIdGbInsert,      ControlKind::GroupBox,   kNoParent, {144, 8, 121, 121},  " Вставка ", 4},
  {kIdRgEnding,      ControlKind::RadioGroup, kNoParent, {144, 136, 121, 49}, " Окончание числа ",
   7},
  {kIdButtonConvert, ControlKind::PushButton, kNoParent, {144, 188, 121, 37}, "Ввод", 0},
  {kIdGbOptions,     ControlKind::GroupBox,   kNoParent, {272, 8, 121, 217},  " Опции ", 1},
  {kIdMemoText,      ControlKind::Memo,       kNoParent, {8, 232, 385, 41},   "", 2},
  {.id = kIdCmbLang, .kind = ControlKind::DropDownList, .place = {312, 220, 89, 21},
   .tabOrder = 3, .items = kLangItems, .visible = false},  // nothing reads it

  // gbDate; cmbYear is filled at start-up
  {kIdLabelDay,   ControlKind::Label,        kIdGbDate, {11, 34, 30, 13}, "День:"},
  {kIdLabelMonth, ControlKind::Label,        kIdGbDate, {13, 62, 36, 13}, "Месяц:"},
  {kIdLabelYear,  ControlKind::Label,        kIdGbDate, {12, 90, 21, 13}, "Год:"},
  {kIdCmbDay,     ControlKind::DropDownList, kIdGbDate, {64, 32, 57, 21}, "", 0, kDayItems},
  {kIdCmbMonth,   ControlKind::DropDownList, kIdGbDate, {64, 60, 57, 21}, "", 1, kMonthItems},
  {kIdCmbYear,    ControlKind::DropDownList, kIdGbDate, {64, 88, 57, 21}, "", 2},

  // gbInput
  // Text the program puts in (a hot key's) is not limited.
  {.id = kIdEditInput, .kind = ControlKind::Edit, .parent = kIdGbInput, .place = {8, 28, 113, 21},
   .tabOrder = 0, .typedLimit = 16},

  // rgEnding: the radio group lays its two items out below its caption
  {kIdRbEndingNeuter,   ControlKind::RadioButton, kIdRgEnding, {8, 14, 105, 17}, "- ое", 0, {},
   /*checked=*/true},
  {kIdRbEndingGenitive, ControlKind::RadioButton, kIdRgEnding, {8, 30, 105, 17}, "- ого", 1},

  // The check boxes of gbInsert and gbOptions are the option table's rows.
}};
// clang-format on

// The box of kOptionRows[i] as a control: ticked as it is without a settings
// file, until the settings apply.
constexpr ControlInfo OptionBoxControl(std::size_t i) noexcept {
  const OptionRow& row = kOptionRows[i];
  return {.id = OptionBox(i),
          .kind = ControlKind::CheckBox,
          .parent = row.at.frame,
          .place = row.at.place,
          .caption = row.caption,
          .tabOrder = row.at.tabOrder,
          .checked = row.byDefault};
}

// Every control of the window: the form's, then the option boxes.
inline constexpr std::array<ControlInfo, kFormControls.size() + kOptionRows.size()> kControls = [] {
  std::array<ControlInfo, kFormControls.size() + kOptionRows.size()> all{};
  std::size_t i = 0;
  for (const ControlInfo& info : kFormControls) all[i++] = info;
  for (std::size_t row = 0; row < kOptionRows.size(); ++row) all[i++] = OptionBoxControl(row);
  return all;
}();

constexpr ControlId PickerControl(Picker which) noexcept {
  switch (which) {
    case Picker::Day:
      return kIdCmbDay;
    case Picker::Month:
      return kIdCmbMonth;
    case Picker::Year:
      return kIdCmbYear;
  }
  return kIdCmbDay;
}

constexpr const ControlInfo* FindControl(int id) noexcept {
  for (const ControlInfo& info : kControls) {
    if (info.id == id) return &info;
  }
  return nullptr;
}

// The control's place in the window's client area.
constexpr Rect96 AbsolutePlace96(const ControlInfo& info) noexcept {
  Rect96 r = info.place;
  for (const ControlInfo* parent = FindControl(info.parent); parent != nullptr;
       parent = FindControl(parent->parent)) {
    r.x += parent->place.x;
    r.y += parent->place.y;
  }
  return r;
}

// The table's own consistency, checked by the compiler: every id once and
// none outside kIdGbDate and the ids after it that kControlIdCount counts,
// every child inside its parent's frame, no two siblings on the same keyboard
// place.
constexpr bool TableIsConsistent() noexcept {
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    const ControlInfo& a = kControls[i];
    if (a.id < kIdGbDate || a.id >= kIdGbDate + kControlIdCount) return false;
    const ControlInfo* parent = FindControl(a.parent);
    if (a.parent != kNoParent && parent == nullptr) return false;
    if (parent != nullptr &&
        (a.place.x < 0 || a.place.y < 0 || a.place.x + a.place.width > parent->place.width ||
         a.place.y + a.place.height > parent->place.height)) {
      return false;
    }
    for (std::size_t j = i + 1; j < kControls.size(); ++j) {
      const ControlInfo& b = kControls[j];
      if (a.id == b.id) return false;
      if (a.parent == b.parent && a.tabOrder >= 0 && a.tabOrder == b.tabOrder) return false;
    }
  }
  return true;
}
// Every control, each container before its children and siblings in their
// keyboard order: the order to create them in, since a window's keyboard
// order is the order its controls were made, on Windows and in Qt alike.
std::vector<const ControlInfo*> ControlsInCreationOrder();

static_assert(TableIsConsistent());
static_assert(kControls.size() == kControlIdCount, "one row per control id");
static_assert(AbsolutePlace96(*FindControl(OptionBox(&OptionSet::capital))) ==
              Rect96{280, 72, 105, 17});
static_assert(AbsolutePlace96(*FindControl(kIdEditInput)) == Rect96{16, 180, 113, 21});

}  // namespace tesmira
