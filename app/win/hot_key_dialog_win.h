// The hot-key dialog of the Win32 window, «Горячие клавиши»: for each row of
// kHotKeyRows its caption, the system's hot-key field (msctls_hotkey32)
// showing the row's chord, «Нет» (the field empty: the key is off) and a line
// for what stands against the chord; then «По умолчанию» (every field gets
// the table's chord), OK and «Отмена».
//
//   RunHotKeyDialog(instance, owner, {dpi, font, dark, darkBrush, darkColour}, chords,
//                   [&](const HotKeyChords& c) { return logic.HotKeysChosen(c); });
//
// It is a modal dialog of the system (DialogBoxIndirectParam over an empty
// template in memory), so the owner is disabled meanwhile and Tab, Enter
// (OK) and Esc («Отмена») work as in every dialog. Its controls come from a
// table in 96-DPI pixels, scaled to the owner's DPI, in the owner's font and
// theme. Moved to a monitor of another DPI (WM_DPICHANGED), it lays the table
// out again at that DPI, in a font of its own (the owner's face and weight at
// the height for that DPI), its client area the table's size. OK hands the
// fields' chords to `chosen`; the dialog closes when it names no problem and
// otherwise shows each beside its row and stays open.
//
// The field has no Win modifier: a chord with Win (from the settings file)
// is painted into the field as text and kept until the user presses another
// chord there or «Нет».
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

#include "window/control_ids.h"
#include "window/hot_key_table.h"

namespace tesmira {

// The main window's system-menu command that opens the dialog (below the
// system's own SC_ commands, its low four bits clear as theirs are).
inline constexpr UINT kSysCmdHotKeys = 0x0010;

// The dialog's controls, and below their table, for the end-to-end tests
// too; OK and «Отмена» are IDOK and IDCANCEL.
inline constexpr int kIdHkDefaults = 3001;
constexpr int HotKeyCaptionId(std::size_t row) noexcept {
  return 3010 + 10 * static_cast<int>(row);
}
constexpr int HotKeyFieldId(std::size_t row) noexcept { return HotKeyCaptionId(row) + 1; }
constexpr int HotKeyOffId(std::size_t row) noexcept { return HotKeyCaptionId(row) + 2; }
constexpr int HotKeyProblemId(std::size_t row) noexcept { return HotKeyCaptionId(row) + 3; }

// One control of the dialog: its place in 96-DPI pixels of the dialog's
// client area, scaled to the dialog's DPI when it is laid out.
struct HotKeyDialogControl {
  int id;
  const wchar_t* className;
  DWORD style;
  DWORD exStyle;
  Rect96 place;
  std::string_view caption = {};  // UTF-8; a hot-key row's caption comes from its table row
};

namespace hot_key_dialog_rows {

constexpr int kMargin96 = 12;
constexpr int kRowHeight96 = 44;
constexpr int kButtonsTop96 = kMargin96 + static_cast<int>(kHotKeyRows.size()) * kRowHeight96 + 4;

// clang-format off
// Each hot key's row, its places relative to the row's top, in the keyboard
// order: its field, then «Нет».
constexpr std::array<HotKeyDialogControl, 4> kRowControls = {{
  {HotKeyCaptionId(0), L"STATIC",        SS_LEFT | SS_NOPREFIX,                 0, {12, 4, 176, 13}},
  {HotKeyFieldId(0),   HOTKEY_CLASSW,    WS_TABSTOP | WS_GROUP,  WS_EX_CLIENTEDGE, {192, 0, 140, 21}},
  {HotKeyOffId(0),     L"BUTTON",        BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, {338, -1, 54, 23}, "Нет"},
  {HotKeyProblemId(0), L"STATIC",        SS_LEFT | SS_NOPREFIX,                 0, {12, 24, 380, 13}},
}};
// Below the rows, after them in the keyboard order; OK is the default button.
constexpr std::array<HotKeyDialogControl, 3> kButtonControls = {{
  {kIdHkDefaults, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,    0, {12, kButtonsTop96, 96, 23},  "По умолчанию"},
  {IDOK,          L"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, {236, kButtonsTop96, 75, 23}, "OK"},
  {IDCANCEL,      L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,    0, {317, kButtonsTop96, 75, 23}, "Отмена"},
}};
// clang-format on

}  // namespace hot_key_dialog_rows

// The dialog's client area, in 96-DPI pixels.
inline constexpr int kHotKeyDialogWidth96 = 404;
inline constexpr int kHotKeyDialogHeight96 =
    hot_key_dialog_rows::kButtonsTop96 + 23 + hot_key_dialog_rows::kMargin96;

// Every control of the dialog, in the order to create them (the keyboard's).
inline constexpr std::array<HotKeyDialogControl,
                            kHotKeyRows.size() * hot_key_dialog_rows::kRowControls.size() +
                                hot_key_dialog_rows::kButtonControls.size()>
    kHotKeyDialogControls = [] {
      using namespace hot_key_dialog_rows;
      std::array<HotKeyDialogControl,
                 kHotKeyRows.size() * kRowControls.size() + kButtonControls.size()>
          all{};
      std::size_t i = 0;
      for (std::size_t row = 0; row < kHotKeyRows.size(); ++row) {
        for (HotKeyDialogControl control : kRowControls) {
          control.id += HotKeyCaptionId(row) - HotKeyCaptionId(0);
          control.place.y += kMargin96 + static_cast<int>(row) * kRowHeight96;
          if (control.id == HotKeyCaptionId(row)) control.caption = kHotKeyRows[row].caption;
          all[i++] = control;
        }
      }
      for (const HotKeyDialogControl& control : kButtonControls) all[i++] = control;
      return all;
    }();

// How the owner looks: the dialog takes the same.
struct HotKeyDialogLook {
  UINT dpi = 96;
  HFONT font = nullptr;
  bool dark = false;
  HBRUSH darkBrush = nullptr;
  COLORREF darkColour = 0;
};

using HotKeysChosenFn = std::function<HotKeyProblems(const HotKeyChords&)>;

// Shows the dialog, owned by `owner`, and returns once it is closed.
void RunHotKeyDialog(HINSTANCE instance, HWND owner, const HotKeyDialogLook& look,
                     const HotKeyChords& chords, const HotKeysChosenFn& chosen);

}  // namespace tesmira
