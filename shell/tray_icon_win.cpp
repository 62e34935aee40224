#include "shell/tray_icon_win.h"

// commctrl.h and shellapi.h need the types of windows.h.
#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include "shell/debug_log_win.h"

namespace tesmira {
namespace {

constexpr UINT kIconId = 1;

NOTIFYICONDATAW IconData(HWND owner) noexcept {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = owner;
  data.uID = kIconId;
  return data;
}

}  // namespace

WinTrayIcon::~WinTrayIcon() {
  Remove();
  if (image_ != nullptr) DestroyIcon(image_);
}

UINT WinTrayIcon::TaskbarCreatedMessage() noexcept {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

void WinTrayIcon::LoadIconImage() noexcept {
  if (image_ != nullptr) DestroyIcon(image_);
  image_ = nullptr;
  // LoadIconMetric picks the image of the .ico closest to SM_CXSMICON for
  // the current DPI and scales down, never up, so the icon stays sharp.
  if (FAILED(LoadIconMetric(instance_, MAKEINTRESOURCEW(iconResource_), LIM_SMALL, &image_))) {
    image_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(iconResource_), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXSMICON),
                                           GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  }
}

bool WinTrayIcon::Show(HWND owner, const std::wstring& tip) {
  if (shown_ && owner == owner_) return true;
  owner_ = owner;
  tip_ = tip;
  return Add();
}

bool WinTrayIcon::Add() {
  if (image_ == nullptr) LoadIconImage();
  NOTIFYICONDATAW data = IconData(owner_);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = callbackMessage_;
  data.hIcon = image_;
  tip_.copy(data.szTip, std::size(data.szTip) - 1);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) {
    // After a shell restart the icon may have come back on its own.
    if (!Shell_NotifyIconW(NIM_MODIFY, &data)) {
      LogWin32Error(L"Shell_NotifyIconW NIM_ADD", GetLastError());
      return false;
    }
  }
  shown_ = true;
  data.uVersion = NOTIFYICON_VERSION_4;
  version4_ = Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
  return true;
}

void WinTrayIcon::Remove() noexcept {
  if (!shown_) return;
  NOTIFYICONDATAW data = IconData(owner_);
  if (!Shell_NotifyIconW(NIM_DELETE, &data)) {
    LogWin32Error(L"Shell_NotifyIconW NIM_DELETE", GetLastError());
  }
  shown_ = false;
}

void WinTrayIcon::Readd() {
  if (!shown_) return;
  shown_ = false;
  LoadIconImage();  // the new taskbar may have another DPI
  if (!Add()) LogWin32Error(L"WinTrayIcon::Readd", GetLastError());
}

WinTrayIcon::Notification WinTrayIcon::Decode(WPARAM wParam, LPARAM lParam) const noexcept {
  Notification n;
  // Version 4: the event in LOWORD(lParam), the icon's place in wParam.
  // Earlier versions: the mouse message is lParam itself, no place given.
  UINT event = static_cast<UINT>(lParam);
  if (version4_) {
    event = LOWORD(lParam);
    n.anchor = {GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)};
  } else {
    GetCursorPos(&n.anchor);
  }
  switch (event) {
    case NIN_SELECT:
    case NIN_KEYSELECT:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      n.action = Action::Restore;
      break;
    case WM_LBUTTONUP:
      // Version 4 follows it with NIN_SELECT; one restore is enough.
      if (!version4_) n.action = Action::Restore;
      break;
    case WM_CONTEXTMENU:
      n.action = Action::ContextMenu;
      break;
    case WM_RBUTTONUP:
      if (!version4_) n.action = Action::ContextMenu;
      break;
    default:
      break;
  }
  return n;
}

int WinTrayIcon::TrackMenu(HWND owner, POINT anchor, std::span<const TrayMenuItem> items) noexcept {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) {
    LogWin32Error(L"CreatePopupMenu", GetLastError());
    return 0;
  }
  for (const TrayMenuItem& item : items) {
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.id), item.text);
  }
  // The menu closes when the user clicks elsewhere only if its owner is
  // the foreground window; the WM_NULL after it lets the next click reach
  // its target instead of being eaten by the closing menu.
  SetForegroundWindow(owner);
  UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY;
  if (GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0) flags |= static_cast<UINT>(TPM_RIGHTALIGN);
  const BOOL chosen = TrackPopupMenuEx(menu, flags, anchor.x, anchor.y, owner, nullptr);
  PostMessageW(owner, WM_NULL, 0, 0);
  DestroyMenu(menu);
  return static_cast<int>(chosen);
}

}  // namespace tesmira
