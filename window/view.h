// MainView: what the window logic sees of the window's controls.
//
// The Win32 window (app/win) and the Qt window implement it; the tests
// implement it in memory. Text is UTF-8. A view never calls back into the
// logic from inside one of these calls: setting a text, a tick or a list index
// from here raises no handler (the logic raises what it must itself).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "engine/conversion.h"
#include "window/control_ids.h"
#include "window/hot_key_table.h"

namespace tesmira {

struct ScreenPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where a window goes whose saved place shows on no monitor (the monitor is
// gone, or the file was edited by hand): into `workArea`, as near to its
// place as it fits; a window larger than the area keeps its top-left corner
// in it.
constexpr ScreenPoint KeptInside(ScreenRect window, ScreenRect workArea) noexcept {
  const auto clamp = [](int at, int size, int first, int room) {
    const int last = first + room - size;  // the last place where it fits
    return at > last ? (last > first ? last : first) : (at < first ? first : at);
  };
  return {clamp(window.x, window.width, workArea.x, workArea.width),
          clamp(window.y, window.height, workArea.y, workArea.height)};
}

class MainView {
 public:
  virtual ~MainView() = default;

  // EditInput, the one-line text field.
  virtual std::string InputText() const = 0;
  virtual void SetInputText(std::string_view text) = 0;

  // cmbDay ("01".."31"), cmbMonth ("01".."12"), cmbYear (filled by FillYears).
  virtual std::string PickerText(Picker which) const = 0;
  virtual void SetPickerIndex(Picker which, int index) = 0;
  // Replaces cmbYear's items by the decimal years first..first+count-1.
  virtual void FillYears(int first, int count, int selectedIndex) = 0;

  // The option boxes, by their control ids (window/option_table.h). The
  // ticks are the settings' (MainWindow keeps them): the view shows them and
  // tells of the user's changes, and is never asked for one.
  virtual void SetChecked(ControlId box, bool checked) = 0;
  virtual void SetEnabled(ControlId box, bool enabled) = 0;
  // Greys the box out for good, keeping its tick; `why` is its tooltip.
  virtual void SetUnavailable(ControlId box, std::string_view why) = 0;

  // rgEnding: 0 "- ое", 1 "- ого", -1 none.
  virtual int EndingIndex() const = 0;
  virtual void SetEndingIndex(int index) = 0;

  // MemoText, the result box.
  virtual void SetResultText(std::string_view text) = 0;
  virtual void SelectAllResult() = 0;

  // A plain modal message box: the caption "Tesmira 1.03", the text, OK.
  virtual void ShowMessage(std::string_view text) = 0;
  // Shows `text` in a message box, after what runs now, unless the user has
  // seen it before (the Linux window keeps what it told beside the settings,
  // and a copy started in the notification area tells nothing).
  virtual void TellOnce(std::string_view text) { ShowMessage(text); }

  // The hot-key dialog, «Горячие клавиши», modal: a row for each hot key of
  // kHotKeyRows, showing `chords`, and OK, «Отмена», «По умолчанию». It
  // returns once the dialog is closed. OK hands the rows' chords to
  // MainWindow::HotKeysChosen; while that names a problem for a row, the
  // dialog shows it beside the row and stays open. Where the desktop binds
  // the keys itself (`desktop`), the rows show what it bound, read-only, and
  // where to change it, and the dialog closes only.
  virtual void ShowHotKeyDialog(const HotKeyChords& chords,
                                const std::optional<DesktopHotKeys>& desktop) = 0;

  virtual void ApplyTheme(bool dark) = 0;
  virtual void SetStayOnTop(bool onTop) = 0;

  // The window's normal (restored) top-left corner, also while minimised or
  // hidden; MoveTo keeps the window on a monitor when the point is on none.
  virtual ScreenPoint NormalPosition() const = 0;
  virtual void MoveTo(ScreenPoint topLeft) = 0;

  // (Re)starts the one countdown of kSaveDelayMs that ends in
  // MainWindow::SaveTimerElapsed; starting it again before it ends moves the
  // end, so a burst of changes is saved once.
  virtual void StartSaveTimer() = 0;
  static constexpr int kSaveDelayMs = 1000;

  // Back from anywhere (minimised, notification area), in front.
  virtual void Restore() = 0;
  // Waits, with the user's input held back, until the window has the
  // keyboard focus, `limit` at most (where the desktop gives the focus
  // later than Restore returns); whether it has it.
  virtual bool WaitForFocus(std::chrono::milliseconds limit) {
    (void)limit;
    return true;
  }
  // Closes the window as the title-bar button does (the logic's FormClose runs).
  virtual void Close() = 0;
};

}  // namespace tesmira
