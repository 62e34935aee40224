#include "shell/foreground_win.h"

#include "shell/debug_log_win.h"

namespace tesmira {

// This program is in front while its message box is up, so Windows lets it
// hand the foreground on. The other program's window comes back with the
// control that had its focus.
void WinForeground::GiveBack() {
  HWND window = window_;
  window_ = nullptr;
  if (window == nullptr || !IsWindow(window)) return;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId()) return;  // ours: it stays as it is
  if (IsIconic(window)) return;                  // minimised meanwhile: not for us to restore
  if (!SetForegroundWindow(window)) LogWin32Error(L"SetForegroundWindow", GetLastError());
}

}  // namespace tesmira
