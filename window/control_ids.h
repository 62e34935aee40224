// Control identifiers of the main window, shared by the Win32 window, the Qt
// window and the end-to-end tests that find the controls by them, and the
// measure of the controls' places.
//
// ControlId names the controls that are no option box, each with its row in
// window/controls.h. The option boxes have no names here: their ids follow
// these, the box of the option table's row i being kIdFirstOptionBox + i, and
// the code finds one by what it sets, OptionBox(&OptionSet::capital) or
// OptionBox(&WindowOptions::dark); kControlIdCount counts both
// (window/option_table.h). A new option adds nothing here. The values are the
// program's own: no file or other program keeps them.
#pragma once

namespace tesmira {

// A place in 96-DPI pixels; each view scales it by its own DPI.
struct Rect96 {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const Rect96&, const Rect96&) = default;
};

enum ControlId : int {
  kIdGbDate = 1001,
  kIdLabelDay,
  kIdLabelMonth,
  kIdLabelYear,
  kIdCmbDay,
  kIdCmbMonth,
  kIdCmbYear,
  kIdGbInput,
  kIdEditInput,
  kIdGbInsert,
  kIdRgEnding,
  kIdRbEndingNeuter,
  kIdRbEndingGenitive,
  kIdButtonConvert,
  kIdGbOptions,
  kIdMemoText,
  kIdCmbLang,
  // The box of the option table's first row; the other rows' boxes follow it
  // in the table's order.
  kIdFirstOptionBox,
};

// Tray menu commands.
enum MenuId : int {
  kIdPmShow = 2001,
  kIdPmClose,
  kIdPmHotKeys,
};

}  // namespace tesmira
