#include "shell/selection_win.h"

#include <windows.h>

#include <array>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/clipboard_access_win.h"
#include "shell/clipboard_win.h"
#include "shell/debug_log_win.h"
#include "shell/utf_win.h"

namespace tesmira {
namespace {

// A responsive program answers WM_COPY in well under a millisecond; half a
// second is for one that is busy for a moment, not for one that hangs.
constexpr UINT kCopyMessageTimeoutMs = 500;
// How long the user may keep holding the hot key's modifiers: people hold
// them a second or more after the key. Past it the paste is given up.
constexpr DWORD kModifierReleaseTimeoutMs = 10000;
// How long a program may take to answer the copy keystroke.
constexpr DWORD kKeystrokeCopyTimeoutMs = 600;
// How long the window in front may take to read the pasted words: a
// responsive program reads them within milliseconds of the keystroke.
constexpr DWORD kPasteReadTimeoutMs = 2000;
constexpr DWORD kPollStepMs = 5;

// The hot keys may be chosen with Win too.
constexpr std::array<int, 8> kModifierKeys = {VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU,
                                              VK_LSHIFT,   VK_RSHIFT,   VK_LWIN,  VK_RWIN};

constexpr wchar_t kPasteWindowClass[] = L"TesmiraPasteWindow";
// Content carrying this format is skipped by the clipboard history and by
// clipboard managers that honour it: the words are only passing through.
constexpr wchar_t kExcludeFromMonitorsFormat[] = L"ExcludeClipboardContentFromMonitorProcessing";

// Consoles and terminals read Ctrl+C as "interrupt the running program"
// whenever nothing is marked; they copy on Ctrl+Insert instead, which never
// interrupts. Nor do they paste over a marked text: Ctrl+V types the
// clipboard into the command line, so no paste keystroke goes to them. The
// console host, Wine's console, Windows Terminal, ConEmu (and Cmder over
// it), PuTTY and KiTTY, mintty (Git Bash, Cygwin, MSYS2), WezTerm.
constexpr std::array<const wchar_t*, 8> kTerminalClasses = {L"ConsoleWindowClass",
                                                            L"WineConsoleClass",
                                                            L"CASCADIA_HOSTING_WINDOW_CLASS",
                                                            L"VirtualConsoleClass",
                                                            L"PuTTY",
                                                            L"KiTTY",
                                                            L"mintty",
                                                            L"org.wezfurlong.wezterm"};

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

// A console copies what the user marked in it through its own Edit > Copy
// command, which types nothing into the command running there (Ctrl+C would
// end it). Windows' console takes the command as WM_SYSCOMMAND 0xFFF0 (its
// system menu's "Copy"); Wine's console as WM_COMMAND 0x111. Nothing
// happens where nothing is marked.
[[nodiscard]] bool AskConsoleToCopy(HWND window) noexcept {
  wchar_t className[64] = {};
  if (GetClassNameW(window, className, 64) == 0) return false;
  UINT message = 0;
  WPARAM command = 0;
  if (std::wcscmp(className, L"ConsoleWindowClass") == 0) {
    message = WM_SYSCOMMAND;
    command = 0xFFF0;
  } else if (std::wcscmp(className, L"WineConsoleClass") == 0) {
    message = WM_COMMAND;
    command = 0x111;
  } else {
    return false;
  }
  DWORD_PTR ignored = 0;
  if (SendMessageTimeoutW(window, message, command, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                          kCopyMessageTimeoutMs, &ignored) == 0) {
    LogWin32Error(L"SendMessageTimeoutW console copy", GetLastError());
    return false;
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

// Ctrl+V, the paste shortcut of every kind of program (Shift+Insert is
// unknown to many).
[[nodiscard]] bool SendPasteKeystroke() noexcept {
  INPUT keys[] = {Key(VK_CONTROL, false), Key(WORD{'V'}, false), Key(WORD{'V'}, true),
                  Key(VK_CONTROL, true)};
  const UINT count = static_cast<UINT>(std::size(keys));
  if (SendInput(count, keys, sizeof(INPUT)) == count) return true;
  LogWin32Error(L"SendInput", GetLastError());
  return false;
}

// The process of the window a paste keystroke would reach, when one may be
// sent there: a window in front that is neither this program's nor a
// terminal's.
[[nodiscard]] std::optional<DWORD> PasteTargetProcess() noexcept {
  HWND foreground = GetForegroundWindow();
  if (foreground == nullptr) return std::nullopt;
  DWORD process = 0;
  GetWindowThreadProcessId(foreground, &process);
  if (process == 0 || process == GetCurrentProcessId() || IsTerminal(foreground)) {
    return std::nullopt;
  }
  return process;
}

[[nodiscard]] bool PutTextOnClipboard(const std::wstring& text) noexcept {
  return PutOnOpenClipboard(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

}  // namespace

// The clipboard owner that renders the words when they are read. All of it
// runs on the thread that pastes: the window's messages arrive there.
class WinSelection::PasteWindow {
 public:
  // Null when the window cannot be made (logged).
  static std::unique_ptr<PasteWindow> Create();
  ~PasteWindow() {
    // Words still unrendered are written at WM_RENDERALLFORMATS, which
    // DestroyWindow sends.
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  }
  PasteWindow(const PasteWindow&) = delete;
  PasteWindow& operator=(const PasteWindow&) = delete;

  // Empties the clipboard and offers `words` there, to be rendered on the
  // first read; a read by `pasteProcess` is the paste. False when the
  // clipboard could not be taken (left as it was, or with the words written
  // if only the offer failed).
  [[nodiscard]] bool Offer(std::wstring words, DWORD pasteProcess) noexcept;
  // Waits up to `timeoutMs`, answering sent messages, for the paste's read.
  [[nodiscard]] bool WaitForPaste(DWORD timeoutMs) noexcept;
  // Once the clipboard can be opened, replaces what this window has there by
  // `text`, written now. What another program has put there since stays.
  void PutForGood(const std::wstring& text) noexcept;
  // The same with what the clipboard held before: every format kept, or its
  // text.
  void PutForGood(const SavedClipboard& saved) noexcept;
  template <typename Put>
  void Replace(Put put) noexcept;

 private:
  PasteWindow() = default;
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  void OnRenderFormat(UINT format) noexcept;
  void OnRenderAllFormats() noexcept;

  HWND hwnd_ = nullptr;
  std::wstring words_;
  bool unrendered_ = false;            // the clipboard holds the offer, unread
  std::optional<DWORD> pasteProcess_;  // while a paste is awaited
  bool pasted_ = false;
};

std::unique_ptr<WinSelection::PasteWindow> WinSelection::PasteWindow::Create() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kPasteWindowClass;
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    LogWin32Error(L"RegisterClassExW", GetLastError());
    return nullptr;
  }
  std::unique_ptr<PasteWindow> window(new PasteWindow());
  // A message-only window: never shown, not enumerated, no broadcasts.
  if (CreateWindowExW(0, kPasteWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                      window.get()) == nullptr) {
    LogWin32Error(L"CreateWindowExW", GetLastError());
    return nullptr;
  }
  return window;
}

LRESULT CALLBACK WinSelection::PasteWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam,
                                                      LPARAM lParam) noexcept {
  PasteWindow* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<PasteWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<PasteWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_RENDERFORMAT:
      self->OnRenderFormat(static_cast<UINT>(wParam));
      return 0;
    case WM_RENDERALLFORMATS:
      self->OnRenderAllFormats();
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->hwnd_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool WinSelection::PasteWindow::Offer(std::wstring words, DWORD pasteProcess) noexcept {
  words_ = std::move(words);
  pasted_ = false;
  const OpenedClipboard clipboard(hwnd_);
  if (!clipboard.open()) return false;
  if (!EmptyClipboard()) {
    LogWin32Error(L"EmptyClipboard", GetLastError());
    return false;
  }
  unrendered_ = false;
  // A null handle promises the format: Windows asks for it with
  // WM_RENDERFORMAT when a program reads it. The call gives null back for
  // the promise too, so only the error code tells a failure.
  SetLastError(ERROR_SUCCESS);
  if (SetClipboardData(CF_UNICODETEXT, nullptr) == nullptr && GetLastError() != ERROR_SUCCESS) {
    LogWin32Error(L"SetClipboardData (delayed)", GetLastError());
    // The clipboard is empty now; the words are better than nothing.
    if (PutTextOnClipboard(words_)) PutTextLocaleOnOpenClipboard();
    return false;
  }
  unrendered_ = true;
  PutTextLocaleOnOpenClipboard();
  const UINT exclude = RegisterClipboardFormatW(kExcludeFromMonitorsFormat);
  const DWORD nothing = 0;
  if (exclude == 0) {
    LogWin32Error(L"RegisterClipboardFormatW", GetLastError());
  } else {
    (void)PutOnOpenClipboard(exclude, &nothing, sizeof(nothing));
  }
  pasteProcess_ = pasteProcess;
  return true;
}

bool WinSelection::PasteWindow::WaitForPaste(DWORD timeoutMs) noexcept {
  const bool pasted = WaitHandlingSentMessagesUntil([this] { return pasted_; }, timeoutMs);
  pasteProcess_.reset();
  return pasted;
}

// Opens the clipboard and empties it, while it is still this window's (the
// reader keeps it open while it copies the words out), then lets `put` fill
// it.
template <typename Put>
void WinSelection::PasteWindow::Replace(Put put) noexcept {
  const OpenedClipboard clipboard(hwnd_);
  if (!clipboard.open()) return;
  if (GetClipboardOwner() != hwnd_) return;
  if (!EmptyClipboard()) {
    LogWin32Error(L"EmptyClipboard", GetLastError());
    return;
  }
  unrendered_ = false;
  put();
}

void WinSelection::PasteWindow::PutForGood(const std::wstring& text) noexcept {
  Replace([&text] {
    if (PutTextOnClipboard(text)) PutTextLocaleOnOpenClipboard();
  });
}

void WinSelection::PasteWindow::PutForGood(const SavedClipboard& saved) noexcept {
  if (saved.formats.empty() || !saved.whole) {
    PutForGood(WideFromUtf8(saved.text));
    return;
  }
  Replace([&saved] { (void)PutSavedOnOpenClipboard(saved); });
}

// Sent while the reader has the clipboard open; the words are set without
// opening it. Every reader gets them; only the paste target's read counts.
void WinSelection::PasteWindow::OnRenderFormat(UINT format) noexcept {
  if (format != CF_UNICODETEXT) return;
  if (!PutTextOnClipboard(words_)) return;
  unrendered_ = false;
  if (!pasteProcess_) return;
  // A program that opened the clipboard without a window cannot be told
  // from the target, and is taken for it.
  HWND reader = GetOpenClipboardWindow();
  DWORD readerProcess = 0;
  if (reader != nullptr) GetWindowThreadProcessId(reader, &readerProcess);
  if (reader == nullptr || readerProcess == *pasteProcess_) pasted_ = true;
}

// Sent before the window goes while it still owns the clipboard: the words
// are written, so they outlive this program.
void WinSelection::PasteWindow::OnRenderAllFormats() noexcept {
  if (!unrendered_) return;
  // Tried once, with no wait: the window is on its way out.
  const OpenedClipboard clipboard(hwnd_, 0);
  if (!clipboard.open()) return;
  // Another program may have emptied the clipboard meanwhile.
  if (GetClipboardOwner() == hwnd_ && PutTextOnClipboard(words_)) unrendered_ = false;
}

WinSelection::WinSelection(Clipboard& clipboard) : clipboard_(clipboard) {}
WinSelection::~WinSelection() = default;

std::optional<std::string> WinSelection::Capture() {
  if (!CopyToClipboard()) return std::nullopt;
  return clipboard_.ReadText();
}

bool WinSelection::CopyToClipboard() {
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
      if (AskConsoleToCopy(GetAncestor(target, GA_ROOT)) &&
          WaitForClipboardChange(before, kKeystrokeCopyTimeoutMs)) {
        return true;
      }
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
  if (AskConsoleToCopy(foreground)) return WaitForClipboardChange(before, kKeystrokeCopyTimeoutMs);
  if (!WaitForModifiersReleased()) return false;
  if (!SendCopyKeystroke(foreground)) return false;
  return WaitForClipboardChange(before, kKeystrokeCopyTimeoutMs);
}

Pasted WinSelection::Replace(std::string_view words, const SavedClipboard& previous) {
  if (!PasteTargetProcess()) return Pasted::NotSent;
  if (!WaitForModifiersReleased()) return Pasted::KeysHeld;
  // The user may have switched windows while still holding the keys.
  const std::optional<DWORD> target = PasteTargetProcess();
  if (!target) return Pasted::NotSent;

  if (!pasteWindow_) pasteWindow_ = PasteWindow::Create();
  if (!pasteWindow_) return Pasted::NotSent;
  const std::wstring wideWords = WideFromUtf8(words);
  if (!pasteWindow_->Offer(wideWords, *target)) return Pasted::NotSent;
  if (!SendPasteKeystroke()) {
    pasteWindow_->PutForGood(wideWords);
    return Pasted::NotSent;
  }
  if (!pasteWindow_->WaitForPaste(kPasteReadTimeoutMs)) {
    // The old text is not put back: a paste that comes late would insert it
    // into the user's document.
    pasteWindow_->PutForGood(wideWords);
    return Pasted::NotTaken;
  }
  if (previous.text.empty()) {
    pasteWindow_->PutForGood(wideWords);
  } else {
    pasteWindow_->PutForGood(previous);
  }
  return Pasted::Taken;
}

}  // namespace tesmira
