// MainWindow: the logic of the program's one window.
//
// Every user action on the window arrives here as a handler call named after
// the control and the event (ButtonConvertClick, CmbDayChange, ...); the
// handler updates the ConversionState, the Settings, the controls (through
// MainView) and runs ConvertDate. The Settings are the model of the option
// boxes: a tick reaches them only through CheckBoxToggled, and the
// conversions, the hot keys and the saves read them, never the boxes. The
// Win32 and Qt windows only translate their events into these calls.
//
// Each handler is the place where failures stop: a failure escaping its work
// is shown as a message box with the failure's own text, and the window goes
// on. Handlers are therefore noexcept.
//
// Start-up: construct, then FormCreate (settings, the boxes' ticks,
// auto-start, theme, today's date, first conversion, hot keys), then FormActivate whenever the
// window is activated (the first one settles the ending). The conversions of
// the start-up leave the clipboard alone: the user may have copied something
// they still mean to paste.
//
// Saving: FormClose saves the settings and reports a failure. A change of an
// option, the ending or the window's place starts the view's save timer, and
// SaveTimerElapsed saves about a second after the last change; SessionEnding
// (logoff, shutdown, a termination signal) saves at once, silently, and so
// does a FormClose after it. The saves that follow a change report a failure
// once per run at most.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/version.h"
#include "engine/conversion.h"
#include "window/platform.h"
#include "window/settings.h"
#include "window/view.h"

namespace tesmira {

inline constexpr std::string_view kAppTitle = TESMIRA_APP_TITLE;

struct MainWindowServices {
  Clock& clock;
  Clipboard& clipboard;
  SettingsStorage& settingsStorage;
  AutoStart& autoStart;
  HotKeys& hotKeys;
  Selection& selection;
  Foreground& foreground;
};

class MainWindow final {
 public:
  MainWindow(MainView& view, MainWindowServices services);

  // Window lifetime.
  void FormCreate() noexcept;
  void FormActivate() noexcept;
  void FormClose() noexcept;
  void FormMoved() noexcept;  // the user moved the window
  void SaveTimerElapsed() noexcept;
  void SessionEnding() noexcept;

  // Date input.
  void ButtonConvertClick() noexcept;
  void EditInputKeyDown(bool isEnter) noexcept;
  void EditInputChange() noexcept;  // typed by the user
  void EditInputClick() noexcept;
  void GbInputClick() noexcept;
  void GbDateClick() noexcept;
  void CmbDayClick() noexcept;
  void CmbMonthClick() noexcept;
  void CmbYearClick() noexcept;
  void CmbDayChange(int pickedIndex) noexcept;
  void CmbMonthChange(int pickedIndex) noexcept;
  void CmbYearChange() noexcept;
  void RgEndingClick(int pickedIndex) noexcept;

  // A check box's tick changed to `checked`, by mouse, keyboard or an
  // assistive tool; the view has already updated the box itself.
  void CheckBoxToggled(ControlId box, bool checked) noexcept;

  void MemoTextDblClick() noexcept;

  // Shell: hot keys, notification-area icon and its menu.
  void HotKeyPressed(HotKey key) noexcept;
  void PmShowClick() noexcept;
  void PmCloseClick() noexcept;

  // «Горячие клавиши…» in the window's and the tray icon's menus, and
  // Ctrl+K in the window: the hot-key dialog, showing the chords in force.
  void PmHotKeysClick() noexcept;
  // The dialog's OK with the rows' chords. Each chord that cannot be had
  // (no modifier where one is needed, the same as an earlier row's, one the
  // desktop takes first, one another program holds) is named in its row of
  // the result, and then nothing changes. Otherwise the keys take their new
  // chords at once, the settings are saved, and the result is all empty.
  HotKeyProblems HotKeysChosen(const HotKeyChords& chosen) noexcept;

  const ConversionState& state() const noexcept { return state_; }
  const Settings& settings() const noexcept { return settings_; }

 private:
  template <class Work>
  void Guarded(Work&& work) noexcept;

  // Who asked for a conversion decides two things: the start-up's words
  // leave the clipboard to the user (it may hold something still to paste),
  // and so do the words a paste delivers, and those of a hot key where the
  // desktop lets only what the user copies reach the clipboard (they stay
  // selected in the window); a hot key reports a text that is no date in its
  // own words.
  enum class Asker { User, StartUp, HotKey, HotKeyInWindow, Paste };
  void Convert(Asker asker = Asker::User);
  ConversionResult Convert(std::string_view text, Asker asker);
  void ConvertSelection();
  // Puts `before` back on the clipboard unless it holds that text already.
  void GiveClipboardBack(const SavedClipboard& before);
  std::optional<std::string> InputLine(std::string text);
  void Untick(ControlId box);  // in the settings and on the box
  void ShowDateInTextField();
  void SelectTextField() noexcept { state_.inputSource = InputSource::TextField; }
  void SelectPickers() noexcept { state_.inputSource = InputSource::Pickers; }
  void UpdateAutoStart();
  enum class SaveReport { Always, OncePerRun, Never };
  void SaveSettings(SaveReport report);
  void SettingsChanged();
  void RegisterHotKeys();
  HotKeyChords ChordsOfSettings() const;
  HotKeyProblems ChangeHotKeys(const HotKeyChords& chosen);
  void ReleaseHotKeys();
  void TakeHotKeysInForce();
  void Tell(std::string_view text);
  void HandleHotKey(HotKey key) noexcept;
  // The window restored and in front, with the focus where the desktop gives
  // it; false where the focus is needed and did not come.
  bool BringForward();

  MainView& view_;
  MainWindowServices services_;
  ConversionState state_;
  Settings settings_;
  bool activated_ = false;    // FormActivate has run once
  bool pasteUnavailable_ = false;  // the session lets no program paste for the user
  std::string hotKeyReport_;  // what the hot keys have to report, for the first activation
  bool backgroundSaveFailed_ = false;
  bool sessionEnding_ = false;
  bool handlingHotKey_ = false;
  bool pasting_ = false;  // Replace is waiting for the window to read the words
  // The keys pressed meanwhile, in their order (people press a few at most).
  std::array<HotKey, 8> keysAfterPaste_{};
  std::size_t keysWaiting_ = 0;
  int messagesShown_ = 0;
  HotKeyChords hotKeysInForce_{};  // the chords registered with success
  bool hotKeyDialogOpen_ = false;
};

}  // namespace tesmira
