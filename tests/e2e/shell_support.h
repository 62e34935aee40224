// Helpers of the shell end-to-end tests: the "other program" whose selection
// the hot key copies, the hot keys pressed as a user presses them, the
// notification area, the Run value, message boxes of any process and the
// hot-key dialog.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/win/hot_key_dialog_win.h"
#include "tests/e2e/app_driver.h"

namespace tesmira::e2e {

inline constexpr wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"Tesmira 1.03";
// The test program run with this flag only waits a minute, in the console
// it was given: a command that runs while the user works elsewhere.
inline constexpr std::wstring_view kConsoleChildFlag = L"--console-child";
inline constexpr std::wstring_view kWords13041999 =
    L"тринадцатое апреля тысяча девятьсот девяносто девятого года";

// The program the user works in, living on a thread of its own with its own
// message loop (tesmira sends it WM_COPY and waits for the answer):
//  - selected(): an edit control whose whole text «13.04.1999» is selected;
//  - unselected(): an edit control with the same text and nothing selected;
//  - copier(): a control that ignores WM_COPY and copies its text «13.04.1999»
//    on Ctrl+C (or Ctrl+Insert), as browsers and word processors do.
// Its window sits below tesmira's default place, so the two do not overlap.
class OtherProgram {
 public:
  OtherProgram() : thread_([this] { Run(); }) {
    while (!ready_.load()) Sleep(5);
  }
  ~OtherProgram() {
    if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  HWND window() const { return window_; }
  HWND selected() const { return selected_; }
  HWND unselected() const { return unselected_; }
  HWND copier() const { return copier_; }

  // Makes the window the foreground window and `control` its focus, the way a
  // click would (without the click's effect on the selection), and puts the
  // mouse pointer over the control.
  bool Activate(HWND control) const {
    DWORD_PTR focused = 0;
    SendMessageTimeoutW(window_, kMsgActivate, reinterpret_cast<WPARAM>(control), 0,
                        SMTO_ABORTIFHUNG, 5000, &focused);
    RECT rect{};
    GetWindowRect(control, &rect);
    const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    const bool moved = MovePointer(centre);
    return moved && focused != 0 && WaitUntil([&] { return GetForegroundWindow() == window_; });
  }

 private:
  static constexpr UINT kMsgActivate = WM_APP + 7;
  static constexpr wchar_t kWindowClass[] = L"TesmiraE2EOtherProgram";
  static constexpr wchar_t kCopierClass[] = L"TesmiraE2ECopier";

  static void PutOnClipboard(HWND owner, const std::wstring& text) {
    if (!OpenClipboardRetrying(owner, 50)) return;
    EmptyClipboard();
    (void)PutOnOpenClipboard(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    CloseClipboard();
  }

  static LRESULT CALLBACK CopierProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN && (GetKeyState(VK_CONTROL) & 0x8000) != 0 &&
        (wParam == 'C' || wParam == VK_INSERT)) {
      PutOnClipboard(hwnd, AppDriver::TextOf(hwnd));
      return 0;
    }
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
    // WM_COPY falls through to DefWindowProc, which does nothing with it.
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case kMsgActivate: {
        SetForegroundWindow(hwnd);
        SetFocus(reinterpret_cast<HWND>(wParam));
        return GetFocus() == reinterpret_cast<HWND>(wParam) ? 1 : 0;
      }
      case WM_ACTIVATE: {
        // As editors do: the control that had the focus gets it back when
        // the window is activated again.
        static HWND lastFocus = nullptr;
        if (LOWORD(wParam) == WA_INACTIVE) {
          if (HWND focus = GetFocus(); focus != nullptr && IsChild(hwnd, focus)) lastFocus = focus;
        } else if (lastFocus != nullptr && IsChild(hwnd, lastFocus)) {
          SetFocus(lastFocus);
          return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
      }
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
  }

  void Run() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    WNDCLASSW copierClass = windowClass;
    copierClass.lpfnWndProc = CopierProc;
    copierClass.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    copierClass.lpszClassName = kCopierClass;
    RegisterClassW(&copierClass);

    window_ =
        CreateWindowExW(0, kWindowClass, L"Другая программа", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20,
                        560, 420, 220, nullptr, nullptr, instance, nullptr);
    auto child = [&](const wchar_t* cls, DWORD style, DWORD exStyle, int y) {
      return CreateWindowExW(exStyle, cls, L"13.04.1999", WS_CHILD | WS_VISIBLE | style, 10, y, 380,
                             40, window_, nullptr, instance, nullptr);
    };
    selected_ = child(L"EDIT", ES_AUTOHSCROLL | ES_NOHIDESEL, WS_EX_CLIENTEDGE, 10);
    unselected_ = child(L"EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 60);
    copier_ = child(kCopierClass, WS_BORDER, 0, 110);
    SendMessageW(selected_, EM_SETSEL, 0, -1);
    SendMessageW(unselected_, EM_SETSEL, 0, 0);
    ready_.store(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (IsWindow(window_)) DestroyWindow(window_);
    UnregisterClassW(kCopierClass, instance);
    UnregisterClassW(kWindowClass, instance);
  }

  HWND window_ = nullptr;
  HWND selected_ = nullptr;
  HWND unselected_ = nullptr;
  HWND copier_ = nullptr;
  std::atomic<bool> ready_{false};
  std::thread thread_;
};

// Presses the modifiers and `key`, the key `downs` times (more than one: the
// keyboard's auto-repeat while the user holds the keys). The program takes a
// new press of a key only once it has seen the last one released; a pause
// keeps two presses of the test as far apart as a user's would be.
inline bool PressChord(std::vector<WORD> modifiers, WORD key, int downs = 1) {
  PumpFor(milliseconds(150));
  auto input = [](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0u;
    return in;
  };
  std::vector<INPUT> inputs;
  for (WORD m : modifiers) inputs.push_back(input(m, false));
  for (int i = 0; i < downs; ++i) inputs.push_back(input(key, false));
  inputs.push_back(input(key, true));
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) inputs.push_back(input(*m, true));
  const auto count = static_cast<UINT>(inputs.size());
  const bool sent = SendInput(count, inputs.data(), sizeof(INPUT)) == count;
  PumpFor(milliseconds(30));
  return sent;
}

// Ctrl+Alt+Shift+`key`, the default hot keys' modifiers.
inline bool PressHotKey(WORD key, int downs = 1) {
  return PressChord({VK_CONTROL, VK_MENU, VK_SHIFT}, key, downs);
}

struct MessageBoxSearch {
  DWORD pid;
  HWND found;
  std::wstring_view caption = {};  // empty: any
};

// A named callback: a lambda has the wrong calling convention on 32-bit Windows.
inline BOOL CALLBACK FindMessageBoxWindow(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<MessageBoxSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (owner != search->pid || kDialogClass != cls || !IsWindowVisible(hwnd)) return TRUE;
  if (!search->caption.empty() && AppDriver::TextOf(hwnd) != search->caption) return TRUE;
  search->found = hwnd;
  return FALSE;
}

// A message box (dialog) of the process `pid`.
inline std::optional<MessageBoxInfo> FindMessageBoxOf(DWORD pid) {
  MessageBoxSearch search{pid, nullptr};
  EnumWindows(FindMessageBoxWindow, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) return std::nullopt;
  return MessageBoxInfo{search.found, AppDriver::TextOf(search.found),
                        AppDriver::TextOf(GetDlgItem(search.found, kMessageBoxTextId))};
}

// Message box text without the line feeds a report ends its lines with.
inline std::wstring Trimmed(std::wstring text) {
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return text;
}

// The Run value named "Tesmira 1.03"; nullopt when there is none.
inline std::optional<std::wstring> RunValue() {
  wchar_t data[2048] = {};
  DWORD bytes = sizeof(data);
  DWORD type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValueName, RRF_RT_ANY, &type, data, &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type != REG_SZ) return L"<not REG_SZ>";
  return std::wstring(data);
}

inline void SetRunValue(const std::optional<std::wstring>& value) {
  if (!value) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValueName);
    return;
  }
  RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValueName, REG_SZ, value->c_str(),
                  static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
}

// The whole of a small file (up to 64 KiB); nullopt when it cannot be read.
inline std::optional<std::string> ReadFileBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content(1 << 16, '\0');
  DWORD got = 0;
  const BOOL ok = ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &got, nullptr);
  CloseHandle(file);
  if (!ok) return std::nullopt;
  content.resize(got);
  return content;
}

// A named callback: a lambda has the wrong calling convention on 32-bit Windows.
inline BOOL CALLBACK CollectConsoleWindow(HWND hwnd, LPARAM found) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (IsWindowVisible(hwnd) && (std::wstring_view(cls) == L"WineConsoleClass" ||
                                std::wstring_view(cls) == L"ConsoleWindowClass")) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(hwnd);
  }
  return TRUE;
}

// The console windows on the screen now.
inline std::vector<HWND> VisibleConsoleWindows() {
  std::vector<HWND> found;
  EnumWindows(CollectConsoleWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// A real console with a command running in it (this test program started
// with kConsoleChildFlag in a console of its own); ended when it goes.
class ConsoleCommand {
 public:
  ConsoleCommand() {
    const std::vector<HWND> before = VisibleConsoleWindows();
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + std::wstring(kConsoleChildFlag);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                        nullptr, nullptr, &startup, &process)) {
      return;
    }
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    WaitUntil([&] {
      for (HWND w : VisibleConsoleWindows()) {
        if (std::find(before.begin(), before.end(), w) == before.end()) window_ = w;
      }
      return window_ != nullptr;
    });
  }
  ~ConsoleCommand() {
    if (process_ == nullptr) return;
    TerminateProcess(process_, 0);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
  }
  ConsoleCommand(const ConsoleCommand&) = delete;
  ConsoleCommand& operator=(const ConsoleCommand&) = delete;

  // The console's window; nullptr when it did not come up.
  HWND window() const { return window_; }
  bool running() const {
    return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
  }

 private:
  HANDLE process_ = nullptr;
  HWND window_ = nullptr;
};

// Wine's Notepad, a program of its own process: the program the user works
// in. `show` is how it first shows (SW_SHOWMAXIMIZED: over the whole
// screen, hiding every window behind it).
inline BOOL CALLBACK FindNotepadWindow(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<std::pair<DWORD, HWND>*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (owner != search->first || std::wstring_view(cls) != L"Notepad" || !IsWindowVisible(hwnd)) {
    return TRUE;
  }
  search->second = hwnd;
  return FALSE;
}

class Notepad {
 public:
  explicit Notepad(int show = SW_SHOWNORMAL) {
    std::wstring command = L"notepad.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process_)) {
      process_ = {};
      return;
    }
    (void)WaitUntil([&] {
      std::pair<DWORD, HWND> search{process_.dwProcessId, nullptr};
      EnumWindows(FindNotepadWindow, reinterpret_cast<LPARAM>(&search));
      window_ = search.second;
      if (window_ != nullptr) edit_ = FindWindowExW(window_, nullptr, L"Edit", nullptr);
      return edit_ != nullptr && (show != SW_SHOWMAXIMIZED || IsZoomed(window_));
    });
  }
  ~Notepad() {
    if (process_.hProcess == nullptr) return;
    // The text changed: a close would ask whether to save it.
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 5000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  Notepad(const Notepad&) = delete;
  Notepad& operator=(const Notepad&) = delete;

  HWND window() const { return window_; }
  HWND edit() const { return edit_; }
  // The middle of its text, on the screen.
  POINT TextCentre() const {
    RECT rect{};
    GetWindowRect(edit_, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }

  // Notepad to the front with the focus in its text and the pointer over it,
  // once `alsoDone` holds too (another view of the same, a window manager's).
  bool Activate(const std::function<bool()>& alsoDone = {}) const {
    const DWORD self = GetCurrentThreadId();
    const DWORD thread = GetWindowThreadProcessId(window_, nullptr);
    const POINT centre = TextCentre();
    return WaitUntil(
        [&] {
          AttachThreadInput(self, thread, TRUE);
          SetForegroundWindow(window_);
          SetFocus(edit_);
          AttachThreadInput(self, thread, FALSE);
          const bool pointerThere = TryMovePointer(centre);
          return GetForegroundWindow() == window_ && pointerThere && (!alsoDone || alsoDone());
        },
        milliseconds(5000));
  }

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
  HWND edit_ = nullptr;
};

// The notification area of Wine's virtual desktop: visible exactly while
// some program has an icon there.
inline HWND NotificationArea() { return FindWindowW(L"Shell_TrayWnd", nullptr); }
inline bool NotificationAreaShowsIcons() {
  HWND tray = NotificationArea();
  return tray != nullptr && IsWindowVisible(tray);
}

// The hot-key dialog of the process `pid` on screen; nullptr when none is.
inline constexpr std::wstring_view kHotKeyDialogCaption = L"Горячие клавиши";
inline HWND HotKeyDialogOf(DWORD pid) {
  MessageBoxSearch search{pid, nullptr, kHotKeyDialogCaption};
  EnumWindows(FindMessageBoxWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}
inline HWND WaitForHotKeyDialog(const AppDriver& app) {
  HWND dialog = nullptr;
  (void)WaitUntil([&] { return (dialog = HotKeyDialogOf(app.pid())) != nullptr; });
  return dialog;
}

// A row's field as msctls_hotkey32 holds it: the virtual key in the low
// byte, the HOTKEYF_ bits in the high one; 0 for an empty field.
inline WORD HotKeyFieldValue(HWND dialog, std::size_t row) {
  DWORD_PTR value = 0;
  SendMessageTimeoutW(GetDlgItem(dialog, HotKeyFieldId(row)), HKM_GETHOTKEY, 0, 0, SMTO_ABORTIFHUNG,
                      5000, &value);
  return static_cast<WORD>(value);
}
inline bool SetHotKeyField(HWND dialog, std::size_t row, WORD value) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(GetDlgItem(dialog, HotKeyFieldId(row)), HKM_SETHOTKEY, value, 0,
                             SMTO_ABORTIFHUNG, 5000, &ignored) != 0;
}
inline std::wstring HotKeyProblem(HWND dialog, std::size_t row) {
  return AppDriver::TextOf(GetDlgItem(dialog, HotKeyProblemId(row)));
}
// Clicks a button of the dialog as the button itself tells its dialog, and
// waits until the program has handled it.
inline bool PressDialogButton(const AppDriver& app, HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  return button != nullptr &&
         PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                      reinterpret_cast<LPARAM>(button)) != FALSE &&
         app.Settle();
}

}  // namespace tesmira::e2e
