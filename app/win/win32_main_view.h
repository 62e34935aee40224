// Win32MainView: the program's one window, built with plain Win32 controls.
//
// It lays the controls out from the table in window/controls.h, scaled from
// 96-DPI pixels to the window's DPI, and re-lays them when the window moves
// to a monitor of another DPI. Every user action becomes one call of a
// MainWindow handler; the MainView calls made by the logic change the
// controls without raising handlers.
//
//   Win32MainView view(instance);
//   MainWindow logic(view, services);
//   view.SetLogic(logic);
//   if (!view.Create()) return 1;  // FormCreate runs inside
//   ShowWindow(view.hwnd(), showCommand);
//
// The window keeps no state of its own beyond what Win32 needs (the DPI, the
// font, the theme brush, the last focused control, the notification-area
// icon); the logic owns the rest.
//
// Minimising hides the window and its taskbar button and puts the icon in the
// notification area; the icon stays there from then on until the window is
// destroyed. The global hot keys arrive as WM_HOTKEY in the window procedure
// (the message loop would see them first, but they carry nothing a window
// procedure cannot handle). «Горячие клавиши…» in the system menu and in the
// icon's menu, and Ctrl+K in the window (TakeShortcut, from the message
// loop), open the hot-key dialog (app/win/hot_key_dialog_win.h).
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "app/win/app_messages.h"
#include "app/win/resource.h"
#include "shell/hotkeys_win.h"
#include "shell/tray_icon_win.h"
#include "window/main_window.h"
#include "window/view.h"

namespace tesmira {

inline constexpr wchar_t kMainWindowClass[] = L"TesmiraMainWindow";

class Win32MainView final : public MainView {
 public:
  explicit Win32MainView(HINSTANCE instance) noexcept
      : instance_(instance), tray_(instance, IDI_TESMIRA, kMsgTrayIcon) {}
  ~Win32MainView() override;
  Win32MainView(const Win32MainView&) = delete;
  Win32MainView& operator=(const Win32MainView&) = delete;

  // The logic whose handlers the window's events call; set before Create.
  void SetLogic(MainWindow& logic) noexcept { logic_ = &logic; }
  // Registers the class, creates the hidden window and its controls and runs
  // FormCreate. False when the window could not be made.
  [[nodiscard]] bool Create();
  HWND hwnd() const noexcept { return hwnd_; }
  // The window's own keyboard shortcut, Ctrl+K (the hot-key dialog), for the
  // message loop before IsDialogMessage; true when `message` was it.
  bool TakeShortcut(const MSG& message);

  // MainView
  std::string InputText() const override;
  void SetInputText(std::string_view text) override;
  std::string PickerText(Picker which) const override;
  void SetPickerIndex(Picker which, int index) override;
  void FillYears(int first, int count, int selectedIndex) override;
  void SetChecked(ControlId box, bool checked) override;
  void SetEnabled(ControlId box, bool enabled) override;
  // Windows always lets the program paste: only greyed out, no tooltip.
  void SetUnavailable(ControlId box, std::string_view why) override;
  int EndingIndex() const override;
  void SetEndingIndex(int index) override;
  void SetResultText(std::string_view text) override;
  void SelectAllResult() override;
  void ShowMessage(std::string_view text) override;
  void ShowHotKeyDialog(const HotKeyChords& chords,
                        const std::optional<DesktopHotKeys>& desktop) override;
  void ApplyTheme(bool dark) override;
  void SetStayOnTop(bool onTop) override;
  void StartSaveTimer() override;
  ScreenPoint NormalPosition() const override;
  void MoveTo(ScreenPoint topLeft) override;
  void Restore() override;
  void Close() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                     LPARAM lParam) noexcept;
  static LRESULT CALLBACK EditInputProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR subclassId, DWORD_PTR self) noexcept;
  static LRESULT CALLBACK MemoTextProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR subclassId, DWORD_PTR self) noexcept;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // One handler per message.
  LRESULT FormCreate();
  void FormCommand(int id, int code);
  LRESULT FormControlColor(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT FormEraseBackground(HDC dc);
  void FormLeftButtonUp(POINT clientPoint);
  void FormActivate(bool active, bool minimized);
  void FormSetFocus();
  void FormDpiChanged(UINT dpi, const RECT& suggested);
  void FormClose();
  void FormDestroy();
  [[nodiscard]] bool MinimizeToTray();
  void TrayIconNotify(WPARAM wParam, LPARAM lParam);
  void HotKeyPressed(WPARAM id, UINT virtualKey);
  void TimerElapsed(UINT_PTR id);
  int TrackTrayMenu(POINT anchor) const;
  void ReportFailure(std::string_view text) noexcept;

  void CreateControls();
  void AddSystemMenuItem();
  void LayOut();
  void RebuildFont();
  void SizeToClient();
  HWND Control(int id) const noexcept { return GetDlgItem(hwnd_, id); }
  int Scale(int pixels96) const noexcept { return MulDiv(pixels96, static_cast<int>(dpi_), 96); }
  bool HitsGroup(int groupId, POINT clientPoint) const noexcept;

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  MainWindow* logic_ = nullptr;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  HBRUSH darkBrush_ = nullptr;
  bool dark_ = false;
  bool settingInputText_ = false;  // EN_CHANGE from our own SetWindowText
  HWND lastFocus_ = nullptr;       // given back when the window is activated again
  WinTrayIcon tray_;
  HotKeyRepeatFilter hotKeyRepeats_;
};

}  // namespace tesmira
