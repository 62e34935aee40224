// Control identifiers of the main window, shared by the Win32 window, the Qt
// window and the end-to-end tests that find the controls by them.
#pragma once

namespace tesmira {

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
  kIdCbAutoPaste,  // came later than the others, hence its place here
};
inline constexpr int kControlIdCount = kIdCbAutoPaste - kIdGbDate + 1;

// Tray menu commands.
enum MenuId : int {
  kIdPmShow = 2001,
  kIdPmClose,
};

}  // namespace tesmira
