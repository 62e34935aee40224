// One running copy per user session, marked by a named mutex in the session's
// namespace ("Local\Tesmira-1.03-single-instance").
//
// The first copy creates the mutex already owning it and keeps it until it
// ends; a later copy opens the same mutex, finds it owned by the first and
// gives way. A copy that crashes leaves nothing behind: Windows closes its
// handle, and once no handle is left the next copy creates a fresh mutex.
//
//   SingleInstanceGuard guard(L"Local\\Tesmira-1.03-single-instance");
//   if (!guard.first()) {
//     ... tell the user, then:
//     BringRunningCopyToFront(kMainWindowClass, L"Tesmira 1.03", kMsgRestoreRequest);
//     return 0;
//   }
//
// Ownership is decided by a zero-time-out wait, not by the mutex merely
// existing: a mutex of that name that nobody owns keeps no one from starting.
#pragma once

#include <windows.h>

#include "base/unique_handle_win.h"

namespace tesmira {

class SingleInstanceGuard {
 public:
  explicit SingleInstanceGuard(const wchar_t* name) noexcept;
  // Releases the mutex (on the thread that made the guard) and closes it.
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // True for the only running copy. A mutex that cannot be created at all
  // counts as first: a broken guard must not keep the program from running.
  [[nodiscard]] bool first() const noexcept { return first_; }

 private:
  UniqueHandle mutex_;
  bool owned_ = false;
  bool first_ = false;
};

// Asks the running copy's main window (found by class and caption, hidden in
// the notification area or not) to come to the front, by posting it
// `restoreMessage`. The caller, started by the user just now, may still set
// the foreground window; AllowSetForegroundWindow hands that right on.
// False when no such window exists.
bool BringRunningCopyToFront(const wchar_t* windowClass, const wchar_t* caption,
                             UINT restoreMessage) noexcept;

}  // namespace tesmira
