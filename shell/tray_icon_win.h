// The program's icon in the notification area, and its menu.
//
// The icon is known to the shell by its window and number (hWnd + uID), not
// by a GUID: the shell ties a GUID icon to the executable's path, and a
// portable program gets moved. It speaks NOTIFYICON_VERSION_4, so a click
// arrives as NIN_SELECT, a keyboard selection (Space or Enter on the focused
// icon) as NIN_KEYSELECT and the menu key or right button as WM_CONTEXTMENU,
// each with the icon's screen position. A shell without version 4 (older
// Wine) sends the plain mouse messages instead; Decode understands both.
//
//   WinTrayIcon tray(instance, IDI_TESMIRA, kMsgTrayIcon);
//   tray.Show(hwnd, L"Tesmira 1.03");      // on minimise; again is a no-op
//   case kMsgTrayIcon: switch (tray.Decode(wParam, lParam).action) ...
//   if (message == WinTrayIcon::TaskbarCreatedMessage()) tray.Readd();
//   tray.Remove();                         // at WM_DESTROY
//
// The image is the application's icon at the small-icon size of the
// system's DPI, picked from the sizes in the .ico, not stretched.
#pragma once

#include <windows.h>

#include <span>
#include <string>

namespace tesmira {

struct TrayMenuItem {
  const wchar_t* text;
  int id;
};

class WinTrayIcon {
 public:
  WinTrayIcon(HINSTANCE instance, int iconResource, UINT callbackMessage) noexcept
      : instance_(instance), iconResource_(iconResource), callbackMessage_(callbackMessage) {}
  ~WinTrayIcon();
  WinTrayIcon(const WinTrayIcon&) = delete;
  WinTrayIcon& operator=(const WinTrayIcon&) = delete;

  // Adds the icon for `owner` with the hint `tip` (cut to 127 characters)
  // unless it is there already. False when the shell refuses it.
  [[nodiscard]] bool Show(HWND owner, const std::wstring& tip);
  // Takes the icon out of the notification area, if it is there.
  void Remove() noexcept;
  [[nodiscard]] bool shown() const noexcept { return shown_; }

  // The shell (Explorer) was restarted and has forgotten every icon: add
  // ours again if it was there.
  void Readd();
  // The "TaskbarCreated" message the shell broadcasts after a restart.
  static UINT TaskbarCreatedMessage() noexcept;

  enum class Action {
    None,
    Restore,      // click, double click, middle button, keyboard selection
    ContextMenu,  // right button or the menu key
  };
  struct Notification {
    Action action = Action::None;
    POINT anchor{};  // where to open the menu, in screen coordinates
  };
  // Reads the icon's callback message.
  Notification Decode(WPARAM wParam, LPARAM lParam) const noexcept;

  // Opens a pop-up menu of `items` at `anchor` for `owner` and returns the
  // chosen item's id, or 0 when the user dismissed it.
  static int TrackMenu(HWND owner, POINT anchor, std::span<const TrayMenuItem> items) noexcept;

 private:
  [[nodiscard]] bool Add();
  void LoadIconImage() noexcept;

  HINSTANCE instance_;
  int iconResource_;
  UINT callbackMessage_;
  HWND owner_ = nullptr;
  std::wstring tip_;
  HICON image_ = nullptr;
  bool shown_ = false;
  bool version4_ = false;
};

}  // namespace tesmira
