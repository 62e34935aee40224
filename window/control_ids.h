// Control identifiers of the main window, shared by the Win32 window, the Qt
// window and the end-to-end tests that find the controls by them, and the
// measure of the controls' places. An option box (kIdCb...) has its id here
// and all the rest in its row of window/option_table.h; every other control
// has its row in window/controls.h.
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
  kIdCbInsert,
  kIdCbInsertOne,
  kIdCbInsertYear,
  kIdCbInsertDot,
  kIdCbInsertNull,
  kIdRgEnding,
  kIdRbEndingNeuter,
  kIdRbEndingGenitive,
  kIdButtonConvert,
  kIdGbOptions,
  kIdCbClipboard,
  kIdCbCapitalFirst,
  kIdCbCapital,
  kIdCbDayNum,
  kIdCbMonthNum,
  kIdCbYearNum,
  kIdCbBracketText,
  kIdCbBracketDate,
  kIdCbAuto,
  kIdCbStayTop,
  kIdCbDark,
  kIdMemoText,
  kIdCmbLang,
  kIdCbAutoPaste,  // last, so that every other id keeps its value
};
inline constexpr int kControlIdCount = kIdCbAutoPaste - kIdGbDate + 1;

// Tray menu commands.
enum MenuId : int {
  kIdPmShow = 2001,
  kIdPmClose,
  kIdPmHotKeys,
};

}  // namespace tesmira
