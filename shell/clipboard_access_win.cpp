#include "shell/clipboard_access_win.h"

#include <cstring>

#include "shell/debug_log_win.h"

namespace tesmira {
namespace {

// OpenClipboard fails with ERROR_ACCESS_DENIED while another program (a
// clipboard manager, a remote-desktop client, the reader of a paste) has the
// clipboard open; that lasts milliseconds.
constexpr DWORD kOpenRetryStepMs = 5;
constexpr LCID kRussianLocale = 0x0419;

}  // namespace

void WaitHandlingSentMessages(DWORD milliseconds) noexcept {
  (void)WaitHandlingSentMessagesUntil([] { return false; }, milliseconds);
}

OpenedClipboard::OpenedClipboard(HWND owner, DWORD patienceMs) noexcept {
  const ULONGLONG end = GetTickCount64() + patienceMs;
  for (;;) {
    if (OpenClipboard(owner)) {
      open_ = true;
      return;
    }
    const DWORD error = GetLastError();
    if (GetTickCount64() >= end) {
      LogWin32Error(L"OpenClipboard", error);
      return;
    }
    WaitHandlingSentMessages(kOpenRetryStepMs);
  }
}

OpenedClipboard::~OpenedClipboard() {
  if (open_) CloseClipboard();
}

ClipboardMemory::ClipboardMemory(const void* data, std::size_t bytes) noexcept
    : memory_(GlobalAlloc(GMEM_MOVEABLE, bytes)) {
  if (!memory_.valid()) {
    LogWin32Error(L"GlobalAlloc", GetLastError());
    return;
  }
  // An empty block has no address to lock; it goes on the clipboard as it is.
  if (bytes == 0) return;
  void* target = GlobalLock(memory_.get());
  if (target == nullptr) {
    LogWin32Error(L"GlobalLock", GetLastError());
    memory_.reset();
    return;
  }
  std::memcpy(target, data, bytes);
  GlobalUnlock(memory_.get());
}

bool ClipboardMemory::HandTo(UINT format) noexcept {
  if (!memory_.valid()) return false;
  if (SetClipboardData(format, memory_.get()) == nullptr) {
    LogWin32Error(L"SetClipboardData", GetLastError());
    return false;
  }
  (void)memory_.release();
  return true;
}

bool PutOnOpenClipboard(UINT format, const void* data, std::size_t bytes) noexcept {
  ClipboardMemory memory(data, bytes);
  return memory.HandTo(format);
}

void PutTextLocaleOnOpenClipboard() noexcept {
  const LCID locale = kRussianLocale;
  (void)PutOnOpenClipboard(CF_LOCALE, &locale, sizeof(locale));
}

}  // namespace tesmira
