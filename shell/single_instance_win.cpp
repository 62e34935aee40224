#include "shell/single_instance_win.h"

#include "shell/debug_log_win.h"

namespace tesmira {

SingleInstanceGuard::SingleInstanceGuard(const wchar_t* name) noexcept
    : mutex_(CreateMutexW(nullptr, TRUE, name)) {
  if (!mutex_.valid()) {
    LogWin32Error(L"CreateMutexW", GetLastError());
    first_ = true;
    return;
  }
  // Created here: the initial ownership is ours, and the wait just counts it
  // once more. Opened: the wait tells whether another copy owns it. An
  // abandoned mutex (its owner crashed while another handle kept it alive)
  // is ours now.
  switch (WaitForSingleObject(mutex_.get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
      owned_ = true;
      first_ = true;
      break;
    default:
      break;
  }
}

SingleInstanceGuard::~SingleInstanceGuard() {
  // Ownership is counted: once for the creation, once for the wait. The
  // handle closes after this, with mutex_.
  if (owned_) {
    while (ReleaseMutex(mutex_.get())) {
    }
  }
}

bool BringRunningCopyToFront(const wchar_t* windowClass, const wchar_t* caption,
                             UINT restoreMessage) noexcept {
  HWND window = FindWindowW(windowClass, caption);
  if (window == nullptr) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // Without this, Windows would only flash the running copy's taskbar
  // button: a process may take the foreground only when the user has just
  // worked with it.
  if (process != 0 && !AllowSetForegroundWindow(process)) {
    LogWin32Error(L"AllowSetForegroundWindow", GetLastError());
  }
  if (!PostMessageW(window, restoreMessage, 0, 0)) {
    LogWin32Error(L"PostMessageW", GetLastError());
    return false;
  }
  return true;
}

}  // namespace tesmira
