#include "shell/selection_win.h"

#include <windows.h>

#include <array>
#include <cwchar>

#include "shell/debug_log_win.h"

namespace tesmira {
namespace {

// A responsive program answers WM_COPY in well under a millisecond; half a
// second is for one that is busy for a moment, not for one that hangs.
constexpr UINT kCopyMessageTimeoutMs = 500;
// How long the user may keep holding the hot key's modifiers.
constexpr DWORD kModifierReleaseTimeoutMs = 1000;
// How long a program may take to answer the copy keystroke.
constexpr DWORD kKeystrokeCopyTimeoutMs = 600;
constexpr DWORD kPollStepMs = 5;

constexpr std::array<int, 6> kModifierKeys = {VK_LCONTROL, VK_RCONTROL, VK_LMENU,
                                              VK_RMENU,    VK_LSHIFT,   VK_RSHIFT};

// Consoles and terminals read Ctrl+C as "interrupt the running program"
// whenever nothing is marked; they copy on Ctrl+Insert instead, which never
// interrupts. The console host, Wine's console, Windows Terminal, ConEmu
// (and Cmder over it), PuTTY and KiTTY, mintty (Git Bash, Cygwin, MSYS2),
// WezTerm.
constexpr std::array<const wchar_t*, 8> kTerminalClasses = {L"ConsoleWindowClass",
                                                            L"WineConsoleClass",
                                                            L"CASCADIA_HOSTING_WINDOW_CLASS",
                                                            L"VirtualConsoleClass",
                                                            L"PuTTY",
                                                            L"KiTTY",
                                                            L"mintty",
                                                            L"org.wezfurlong.wezterm"};

// Waits `milliseconds` (about) while answering messages sent to this thread.
// PM_QS_SENDMESSAGE makes PeekMessage deliver sent messages and nothing else.
void WaitHandlingSentMessages(DWORD milliseconds) noexcept {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (;;) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_SENDMESSAGE, 0);
  }
}

// Polls the clipboard's sequence number until it differs from `before`.
[[nodiscard]] bool WaitForClipboardChange(DWORD before, DWORD timeoutMs) noexcept {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (GetClipboardSequenceNumber() != before) return true;
    if (GetTickCount64() >= end) return false;
    WaitHandlingSentMessages(kPollStepMs);
  }
}

[[nodiscard]] bool ModifiersHeld() noexcept {
  for (int key : kModifierKeys) {
    // The high bit: the key is down now.
    if ((GetAsyncKeyState(key) & 0x8000) != 0) return true;
  }
  return false;
}

[[nodiscard]] bool WaitForModifiersReleased() noexcept {
  const ULONGLONG end = GetTickCount64() + kModifierReleaseTimeoutMs;
  while (ModifiersHeld()) {
    if (GetTickCount64() >= end) return false;
    WaitHandlingSentMessages(kPollStepMs);
  }
  return true;
}

[[nodiscard]] bool IsTerminal(HWND window) noexcept {
  wchar_t className[64] = {};
  if (GetClassNameW(window, className, 64) == 0) return false;
  for (const wchar_t* terminal : kTerminalClasses) {
    if (std::wcscmp(className, terminal) == 0) return true;
  }
  return false;
}

INPUT Key(WORD virtualKey, bool up) noexcept {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0u) |
                     (virtualKey == VK_INSERT ? static_cast<DWORD>(KEYEVENTF_EXTENDEDKEY) : 0u);
  return input;
}

// Ctrl+C is the copy shortcut every kind of program knows: Win32 and rich-edit
// controls, Office, browsers, Java, Qt, GTK and Electron programs. Ctrl+Insert,
// the older IBM CUA shortcut, is ignored by many of them (Electron and GTK
// programs among them), so it is kept for the one place Ctrl+C is harmful:
// a terminal, where it would interrupt the running command.
[[nodiscard]] bool SendCopyKeystroke(HWND foreground) noexcept {
  const WORD letter = IsTerminal(foreground) ? static_cast<WORD>(VK_INSERT) : WORD{'C'};
  INPUT keys[] = {Key(VK_CONTROL, false), Key(letter, false), Key(letter, true),
                  Key(VK_CONTROL, true)};
  const UINT count = static_cast<UINT>(std::size(keys));
  if (SendInput(count, keys, sizeof(INPUT)) == count) return true;
  LogWin32Error(L"SendInput", GetLastError());
  return false;
}

}  // namespace

bool WinSelection::Capture() {
  const DWORD before = GetClipboardSequenceNumber();

  POINT pointer{};
  if (GetCursorPos(&pointer)) {
    if (HWND target = WindowFromPoint(pointer)) {
      // Not SMTO_BLOCK: while the target copies, it empties the clipboard,
      // and Windows then sends WM_DESTROYCLIPBOARD to the clipboard's old
      // owner, which is often this program; a blocked send would deadlock
      // with it until the time-out.
      DWORD_PTR ignored = 0;
      if (SendMessageTimeoutW(target, WM_COPY, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                              kCopyMessageTimeoutMs, &ignored) == 0) {
        LogWin32Error(L"SendMessageTimeoutW WM_COPY", GetLastError());
      }
      if (GetClipboardSequenceNumber() != before) return true;
    }
  } else {
    LogWin32Error(L"GetCursorPos", GetLastError());
  }

  // The keystroke reaches the focused window of the foreground thread. If
  // that is this program, the keystroke would only be read after this
  // handler returns: nothing to wait for.
  HWND foreground = GetForegroundWindow();
  if (foreground == nullptr) return false;
  DWORD foregroundProcess = 0;
  GetWindowThreadProcessId(foreground, &foregroundProcess);
  if (foregroundProcess == GetCurrentProcessId()) return false;
  if (!WaitForModifiersReleased()) return false;
  if (!SendCopyKeystroke(foreground)) return false;
  return WaitForClipboardChange(before, kKeystrokeCopyTimeoutMs);
}

Pasted WinSelection::Replace(std::string_view, std::string_view) { return Pasted::NotSent; }

}  // namespace tesmira
