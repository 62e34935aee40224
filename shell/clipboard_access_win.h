// What the program's two clipboard writers (WinClipboard and the paste of
// WinSelection) share: opening the clipboard while another program has it,
// putting a copy of some bytes there, and the locale of the text.
//
// Opening waits up to a second, answering meanwhile the messages other
// threads send to this one instead of sleeping. The program holding the
// clipboard open may itself be waiting on this thread: EmptyClipboard sends WM_DESTROYCLIPBOARD
// to the clipboard's owner (often this program's window) and a read of a
// delayed-rendered format sends WM_RENDERFORMAT, and neither returns before
// the answer. A thread that slept would keep that program from closing the
// clipboard until the wait was over. Posted messages (the next WM_HOTKEY)
// stay queued for the message loop.
#pragma once

#include <windows.h>

#include <cstddef>

#include "base/unique_resource.h"

namespace tesmira {

// Waits up to `milliseconds` while answering messages sent to this thread,
// and ends early once `done()` holds after one of them; says whether it
// holds. PM_QS_SENDMESSAGE makes PeekMessage deliver sent messages and
// nothing else.
template <class Done>
[[nodiscard]] bool WaitHandlingSentMessagesUntil(Done&& done, DWORD milliseconds) noexcept {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (;;) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_SENDMESSAGE, 0);
  }
}

// Waits `milliseconds` (about) while answering messages sent to this thread.
void WaitHandlingSentMessages(DWORD milliseconds) noexcept;

// How long another program may keep the clipboard open (while it reads or
// writes it) before this program gives up.
inline constexpr DWORD kClipboardOpenPatienceMs = 1000;

// The clipboard opened by this thread for `owner` (null: no window) for as
// long as this lives. Tried again while another program has it open, for up
// to `patienceMs` (0: once); a failure is logged, and the object then holds
// nothing open.
class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner, DWORD patienceMs = kClipboardOpenPatienceMs) noexcept;
  ~OpenedClipboard();
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;

  [[nodiscard]] bool open() const noexcept { return open_; }

 private:
  bool open_ = false;
};

struct GlobalMemoryTraits {
  using Handle = HGLOBAL;
  static Handle Invalid() noexcept { return nullptr; }
  static bool IsValid(Handle memory) noexcept { return memory != nullptr; }
  static bool Close(Handle memory) noexcept { return GlobalFree(memory) == nullptr; }
};

// A copy of some bytes in movable global memory, the only kind
// SetClipboardData accepts. Freed here unless the clipboard takes it.
class ClipboardMemory {
 public:
  // Holds nothing when the memory cannot be had (logged).
  ClipboardMemory(const void* data, std::size_t bytes) noexcept;

  [[nodiscard]] bool valid() const noexcept { return memory_.valid(); }
  // Puts the memory on the open clipboard as `format`; once that succeeds it
  // is the system's.
  [[nodiscard]] bool HandTo(UINT format) noexcept;

 private:
  UniqueResource<GlobalMemoryTraits> memory_;
};

// Puts a copy of `bytes` bytes at `data` on the open clipboard as `format`.
[[nodiscard]] bool PutOnOpenClipboard(UINT format, const void* data, std::size_t bytes) noexcept;

// Text this program puts on the clipboard goes with CF_LOCALE 0x0419
// (Russian), from which Windows makes CF_TEXT in Windows-1251 (see
// shell/clipboard_win.h). Without it the text is still there and only the
// ANSI view may suffer, so a failure is only logged.
void PutTextLocaleOnOpenClipboard() noexcept;

}  // namespace tesmira
