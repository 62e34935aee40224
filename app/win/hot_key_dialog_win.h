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
// theme. OK hands the fields' chords to `chosen`; the dialog closes when it
// names no problem and otherwise shows each beside its row and stays open.
//
// The field has no Win modifier: a chord with Win (from the settings file)
// is painted into the field as text and kept until the user presses another
// chord there or «Нет».
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>

#include "window/hot_key_table.h"

namespace tesmira {

// The main window's system-menu command that opens the dialog (below the
// system's own SC_ commands, its low four bits clear as theirs are).
inline constexpr UINT kSysCmdHotKeys = 0x0010;

// The dialog's controls, for the end-to-end tests too; OK and «Отмена» are
// IDOK and IDCANCEL.
inline constexpr int kIdHkDefaults = 3001;
constexpr int HotKeyCaptionId(std::size_t row) noexcept {
  return 3010 + 10 * static_cast<int>(row);
}
constexpr int HotKeyFieldId(std::size_t row) noexcept { return HotKeyCaptionId(row) + 1; }
constexpr int HotKeyOffId(std::size_t row) noexcept { return HotKeyCaptionId(row) + 2; }
constexpr int HotKeyProblemId(std::size_t row) noexcept { return HotKeyCaptionId(row) + 3; }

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
