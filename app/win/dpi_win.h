// What the window and its hot-key dialog share to follow the monitor's DPI.
//
// User32Function looks up a function of user32.dll that older systems lack:
// the per-monitor DPI functions exist from Windows 10 1607 on (the dialogs'
// DPI behaviours from 1703), and Wine 8 has only some of them.
//
//   using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
//   static const auto getDpi = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
//   if (getDpi != nullptr) dpi = getDpi(hwnd);
//
// SizeClientArea sizes a window for an exact client area with the frame it has.
#pragma once

#include <windows.h>

namespace tesmira {

// nullptr where user32.dll has no such function.
template <class Function>
Function User32Function(const char* name) noexcept {
  const FARPROC proc = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
  // FARPROC -> void(*)() -> the real type: the detour keeps -Wcast-function-type quiet.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

// Makes the client area of `window` width × height, its top-left corner
// kept. The frame is taken as it is now, not as the system's metrics have it
// for a DPI: Windows has scaled it already when a per-monitor window gets
// WM_DPICHANGED, and Wine, where a test sends that message, never does. A
// minimised window, which has no client area to measure, keeps its size.
inline void SizeClientArea(HWND window, int width, int height) noexcept {
  if (IsIconic(window)) return;
  RECT outer{};
  RECT client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  SetWindowPos(window, nullptr, 0, 0, width + (outer.right - outer.left) - client.right,
               height + (outer.bottom - outer.top) - client.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tesmira
