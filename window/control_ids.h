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
};

// Tray menu commands.
enum MenuId : int {
  kIdPmShow = 2001,
  kIdPmClose,
};

}  // namespace tesmira
