/*
 * Turns an error code into one line for the debugger, using fixed stack buffers.
 */
#include "shell/debug_log_win.h"

#include <windows.h>

#include <cwchar>

namespace tesmira {

void LogWin32Error(const wchar_t* call, unsigned long error) noexcept {
  wchar_t text[512] = {};
  // System messages may contain inserts such as %1, and no arguments are passed to fill them.
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t reason[400] = {};
  if (FormatMessageW(flags, nullptr, error, 0, reason, 400, nullptr) == 0) reason[0] = L'\0';
  std::swprintf(text, 512, L"%ls failed: %lu %ls", call, error, reason);
  OutputDebugStringW(text);
}

}  // namespace tesmira
