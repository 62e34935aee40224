#include "tests/e2e/app_driver.h"

// shlobj.h needs the types of windows.h, which app_driver.h brings.
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace tesmira::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Cross-process sends give up on a hung program instead of hanging the tests.
constexpr UINT kSendTimeoutMs = 5000;

// The string is built on first use, so a setter that runs while other static objects are being
// initialised still finds it constructed.
std::wstring& TesmiraExeStorage() {
  static std::wstring path;
  return path;
}
std::wstring& FixtureExeStorage() {
  static std::wstring path;
  return path;
}

// The first call returns the size with the terminating null, the second the length without it,
// hence the resize. An unset variable and one set to nothing both give an empty string.
std::wstring EnvVar(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD len = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(len);
  return value;
}

// Call this directly after the failed function, because another API call may overwrite the
// thread's last error.
std::wstring LastErrorText(const wchar_t* what) {
  return std::wstring(what) + L" failed, error " + std::to_wstring(GetLastError());
}

std::wstring FileName(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Returns whether the message was answered in time; the answer itself goes to result. SMTO_BLOCK
// keeps this thread from handling other calls while it waits.
bool SendTimeout(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, DWORD_PTR* result = nullptr) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(hwnd, msg, wp, lp, SMTO_ABORTIFHUNG | SMTO_BLOCK, kSendTimeoutMs,
                             result != nullptr ? result : &ignored) != 0;
}

void PumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Removes a folder with everything in it (tests may leave files or folders).
void RemoveTree(const std::wstring& dir) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      // In a do-while loop continue jumps to the condition, so FindNextFileW still advances past
      // these two entries.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = dir + L"\\" + name;
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(path);
      } else {
        // DeleteFileW refuses read-only files, so the attribute is cleared first.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &data));
    // The search handle is closed before the folder is removed, since an open one can keep the
    // folder in place.
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
}

INPUT KeyInput(WORD vk, WORD scan, DWORD flags) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = scan;
  in.ki.dwFlags = flags;
  return in;
}

// These keys share their scan codes with the numeric keypad or with the left Ctrl and Alt. Without
// the extended flag, the program could take an arrow for a keypad key.
bool IsExtendedKey(WORD vk) {
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE:
    case VK_RCONTROL:
    case VK_RMENU:
      return true;
    default:
      return false;
  }
}

// A single SendInput call keeps the events together, so no other input can slip in between. Fewer
// events accepted than given counts as failure.
bool SendInputs(std::vector<INPUT>& inputs) {
  const UINT count = static_cast<UINT>(inputs.size());
  return SendInput(count, inputs.data(), sizeof(INPUT)) == count;
}

struct FindChild {
  int id;
  HWND found;
};

// EnumChildWindows visits nested children as well, and returning FALSE stops it at the first
// match.
BOOL CALLBACK FindChildProc(HWND hwnd, LPARAM param) {
  auto* find = reinterpret_cast<FindChild*>(param);
  if (GetDlgCtrlID(hwnd) == find->id) {
    find->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

struct FindTop {
  DWORD pid;
  bool dialog;  // a message box instead of the main window
  HWND found;
  HWND hidden;  // a match that is not visible, used when nothing visible matches
};

// The process id is checked first, so TextOf sends no message to windows of other programs. A
// visible match ends the search; the first hidden one is only noted, and the search goes on for a
// visible one.
BOOL CALLBACK FindTopProc(HWND hwnd, LPARAM param) {
  auto* find = reinterpret_cast<FindTop*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != find->pid) return TRUE;
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  const bool is_dialog = kDialogClass == cls;
  if (is_dialog != find->dialog) return TRUE;
  if (!find->dialog && AppDriver::TextOf(hwnd) != kMainCaption) return TRUE;
  if (IsWindowVisible(hwnd)) {
    find->found = hwnd;
    return FALSE;
  }
  if (find->hidden == nullptr) find->hidden = hwnd;
  return TRUE;
}

}  // namespace

// Wine maps drive Z: to the Unix root by default, so /tmp/a.exe becomes Z:\tmp\a.exe. A path that
// does not begin with a slash is returned unchanged.
std::wstring ToWindowsPath(std::wstring path) {
  if (path.empty() || path.front() != L'/') return path;
  std::wstring windows = L"Z:";
  windows.reserve(path.size() + 2);
  for (wchar_t ch : path) windows.push_back(ch == L'/' ? L'\\' : ch);
  return windows;
}

std::wstring ArtifactsDir() { return ToWindowsPath(EnvVar(L"TESMIRA_E2E_ARTIFACTS")); }

// Does nothing and returns false when no artifacts folder is configured. The result of
// CreateDirectoryW is ignored because the folder may exist already.
bool SaveArtifactScreenshot(const std::wstring& name) {
  const std::wstring dir = ArtifactsDir();
  if (dir.empty()) return false;
  CreateDirectoryW(dir.c_str(), nullptr);
  return AppDriver::SaveScreenshot(dir + L"\\" + name + L".bmp");
}

const std::wstring& TesmiraExe() {
  // The environment is read only while no path is stored, so a path given through SetTesmiraExe
  // beforehand takes precedence.
  if (TesmiraExeStorage().empty()) TesmiraExeStorage() = ToWindowsPath(EnvVar(L"TESMIRA_EXE"));
  return TesmiraExeStorage();
}

const std::wstring& FixtureExe() {
  if (FixtureExeStorage().empty()) {
    FixtureExeStorage() = ToWindowsPath(EnvVar(L"TESMIRA_E2E_FIXTURE"));
  }
  return FixtureExeStorage();
}

void SetTesmiraExe(std::wstring path) { TesmiraExeStorage() = ToWindowsPath(std::move(path)); }
void SetFixtureExe(std::wstring path) { FixtureExeStorage() = ToWindowsPath(std::move(path)); }

// Pending messages are handled at least once, even for a duration of zero.
void PumpFor(milliseconds duration) {
  const auto end = Clock::now() + duration;
  for (;;) {
    PumpPending();
    const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    // The wait ends early when a message arrives, so windows of this thread stay responsive;
    // otherwise it lasts 20 ms at most.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left, 20)),
                              QS_ALLINPUT);
  }
}

// The condition is tested before the clock, so it is tried at least once even with a zero timeout,
// and once more after the last pause.
bool WaitUntil(const std::function<bool()>& pred, milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    if (pred()) return true;
    if (Clock::now() >= end) return false;
    PumpFor(milliseconds(20));
  }
}

// The position is read back after a pause, because only that shows whether the pointer really
// stayed where it was put.
bool TryMovePointer(POINT point) {
  SetCursorPos(point.x, point.y);
  PumpFor(milliseconds(30));
  POINT now{};
  return GetCursorPos(&now) && now.x == point.x && now.y == point.y;
}

bool MovePointer(POINT point, milliseconds timeout) {
  return WaitUntil([&] { return TryMovePointer(point); }, timeout);
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// Only one program can hold the clipboard open at a time, so a refusal is often brief. After a
// true result the caller must call CloseClipboard.
bool OpenClipboardRetrying(HWND owner, int tries, DWORD pause_ms) {
  for (int i = 0; i < tries; ++i) {
    if (OpenClipboard(owner)) return true;
    Sleep(pause_ms);
  }
  return false;
}

// The bytes are copied before the clipboard is closed, because the handle belongs to it.
// GlobalSize may exceed the size once requested, so the copy can end in extra bytes.
std::optional<std::string> ClipboardData(UINT format, int tries, DWORD pause_ms) {
  if (!OpenClipboardRetrying(nullptr, tries, pause_ms)) return std::nullopt;
  std::optional<std::string> bytes;
  if (HANDLE data = GetClipboardData(format)) {
    if (const void* memory = GlobalLock(data)) {
      bytes.emplace(static_cast<const char*>(memory), GlobalSize(data));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return bytes;
}

std::optional<std::wstring> ClipboardText(int tries, DWORD pause_ms) {
  const std::optional<std::string> bytes = ClipboardData(CF_UNICODETEXT, tries, pause_ms);
  if (!bytes) return std::nullopt;
  std::wstring text(bytes->size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), bytes->data(), text.size() * sizeof(wchar_t));
  // Cuts at the first null, which drops any padding: "ab", a null and two stray characters give
  // "ab". Without a null, find returns npos and the minimum keeps the whole text.
  text.resize(std::min(text.find(L'\0'), text.size()));
  return text;
}

bool PutOnOpenClipboard(UINT format, const void* data, size_t bytes) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return false;
  std::memcpy(GlobalLock(memory), data, bytes);
  GlobalUnlock(memory);
  if (SetClipboardData(format, memory) != nullptr) return true;
  GlobalFree(memory);
  return false;
}

bool PutTextOnOpenClipboard(std::wstring_view text) {
  std::wstring terminated(text);
  if (!PutOnOpenClipboard(CF_UNICODETEXT, terminated.c_str(),
                          (terminated.size() + 1) * sizeof(wchar_t))) {
    return false;
  }
  const LCID russian = 0x0419;
  (void)PutOnOpenClipboard(CF_LOCALE, &russian, sizeof(russian));
  return true;
}

bool SetClipboardText(std::wstring_view text) {
  if (!OpenClipboardRetrying()) return false;
  const bool ok = EmptyClipboard() != 0 && PutTextOnOpenClipboard(text);
  CloseClipboard();
  return ok;
}

bool ClearClipboard() {
  if (!OpenClipboardRetrying()) return false;
  const bool ok = EmptyClipboard() != 0;
  CloseClipboard();
  return ok;
}

std::wstring PerUserSettingsPath() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    return {};
  }
  return std::wstring(folder) + L"\\Tesmira\\tesmira.ini";
}

void RemovePerUserSettings() {
  const std::wstring file = PerUserSettingsPath();
  // Without this return RemoveTree would get an empty path and start at "\*", the root of the
  // current drive.
  if (file.empty()) return;
  RemoveTree(file.substr(0, file.find_last_of(L'\\')));
}

// --- AppDriver --------------------------------------------------------------------

AppDriver::AppDriver(std::wstring exe) : source_exe_(ToWindowsPath(std::move(exe))) {}

// The process has to end before the folder goes, because Windows does not delete the file of a
// running program. A non-empty TESMIRA_E2E_KEEP leaves the folder for inspection.
AppDriver::~AppDriver() {
  if (process_ != nullptr) {
    Kill();
    CloseHandle(process_);
  }
  if (!folder_.empty() && EnvVar(L"TESMIRA_E2E_KEEP").empty()) {
    // Wine may hold the image file a moment after the process ended.
    for (int i = 0; i < 20; ++i) {
      RemoveTree(folder_);
      // RemoveTree reports nothing, so this asks whether the folder is gone; 20 rounds of 50 ms
      // give it about a second.
      if (GetFileAttributesW(folder_.c_str()) == INVALID_FILE_ATTRIBUTES) break;
      Sleep(50);
    }
  }
}

// Without an ini value no settings file is written, whereas an empty string creates an empty one.
// On failure error_ holds the reason, and a folder or process already created is left to the
// destructor.
bool AppDriver::Launch(std::optional<std::string> ini, milliseconds timeout) {
  if (source_exe_.empty()) {
    error_ = L"no program given";
    return false;
  }
  wchar_t temp[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH + 1, temp) == 0) {
    error_ = LastErrorText(L"GetTempPathW");
    return false;
  }
  // The counter is shared by all drivers in this process. If a folder of that name is left from an
  // earlier run, the loop moves on to the next number.
  static unsigned counter = 0;
  for (;;) {
    folder_ = std::wstring(temp) + L"tesmira-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++counter);
    if (CreateDirectoryW(folder_.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      error_ = LastErrorText(L"CreateDirectoryW");
      // Cleared so that the destructor does not try to remove a folder this driver never created.
      folder_.clear();
      return false;
    }
  }
  exe_path_ = folder_ + L"\\" + FileName(source_exe_);
  if (!CopyFileW(source_exe_.c_str(), exe_path_.c_str(), FALSE)) {
    error_ = LastErrorText((L"CopyFileW " + source_exe_).c_str());
    return false;
  }
  if (ini.has_value()) {
    HANDLE file = CreateFileW(ini_path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok =
        file != INVALID_HANDLE_VALUE &&
        WriteFile(file, ini->data(), static_cast<DWORD>(ini->size()), &written, nullptr) &&
        written == ini->size();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!ok) {
      error_ = LastErrorText(L"writing the settings file");
      return false;
    }
  }

  // The hook runs when the copy and its settings are in place but the process has not started, so
  // it can still change the folder.
  if (prepare_) prepare_(*this);

  // The quotes keep a path with spaces in one piece. CreateProcessW may write into the command
  // line, so it needs a modifiable string.
  std::wstring command = L"\"" + exe_path_ + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  if (show_command_) {
    si.dwFlags |= STARTF_USESHOWWINDOW;
    si.wShowWindow = *show_command_;
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe_path_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder_.c_str(), &si, &pi)) {
    error_ = LastErrorText(L"CreateProcessW");
    return false;
  }
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;

  // The result is ignored, as an idle process need not have its window yet; the polling below
  // decides.
  WaitForInputIdle(process_, static_cast<DWORD>(timeout.count()));
  HWND found = nullptr;
  // Polling also stops when the process ends, so a crash at startup is reported at once and not
  // after the full timeout.
  const bool ok = WaitUntil(
      [&] {
        found = FindMainWindow();
        return found != nullptr || !running();
      },
      timeout);
  if (!ok || found == nullptr) {
    error_ = running() ? L"no window \"Tesmira 1.03\" appeared in time"
                       : L"the program ended before showing its window, exit code " +
                             std::to_wstring(ExitCode().value_or(0));
    return false;
  }
  window_ = found;
  // AttachThreadInput needs this thread id later, in Foreground and Focus.
  thread_id_ = GetWindowThreadProcessId(window_, nullptr);
  return true;
}

// The caller owns the returned handle and must close it. The destructor does not know this second
// process, so it has to end first for the folder to be removed.
HANDLE AppDriver::LaunchAnother() const {
  std::wstring command = L"\"" + exe_path_ + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe_path_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder_.c_str(), &si, &pi)) {
    return nullptr;
  }
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

std::wstring AppDriver::ini_path() const {
  const size_t dot = exe_path_.find_last_of(L'.');
  return (dot == std::wstring::npos ? exe_path_ : exe_path_.substr(0, dot)) + L".ini";
}

// A zero wait that times out means that the process has not ended. With no process at all the
// answer is false.
bool AppDriver::running() const {
  return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

HWND AppDriver::FindMainWindow() const {
  FindTop find{pid_, false, nullptr, nullptr};
  EnumWindows(FindTopProc, reinterpret_cast<LPARAM>(&find));
  return find.found != nullptr ? find.found : find.hidden;
}

HWND AppDriver::Control(int id) const {
  if (window_ == nullptr) return nullptr;
  if (HWND direct = GetDlgItem(window_, id)) return direct;
  // Controls placed inside group boxes may be their children.
  FindChild find{id, nullptr};
  EnumChildWindows(window_, FindChildProc, reinterpret_cast<LPARAM>(&find));
  return find.found;
}

// The text is read by message because GetWindowTextW cannot fetch it from a control of another
// process. An empty result can also mean that the window is missing or gave no answer.
std::wstring AppDriver::TextOf(HWND hwnd) {
  if (hwnd == nullptr) return {};
  DWORD_PTR len = 0;
  if (!SendTimeout(hwnd, WM_GETTEXTLENGTH, 0, 0, &len)) return {};
  std::wstring text(len + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendTimeout(hwnd, WM_GETTEXT, len + 1, reinterpret_cast<LPARAM>(text.data()), &got)) {
    return {};
  }
  // The reported length may be larger than the real text, and the text may change between the two
  // messages, so the smaller number counts.
  text.resize(std::min<size_t>(got, len));
  return text;
}

std::wstring AppDriver::Text(int id) const { return TextOf(Control(id)); }

// A missing control or an unanswered message gives -1, which no check state uses.
int AppDriver::CheckState(int id) const {
  HWND control = Control(id);
  DWORD_PTR state = 0;
  if (control == nullptr || !SendTimeout(control, BM_GETCHECK, 0, 0, &state)) return -1;
  return static_cast<int>(state);
}

bool AppDriver::IsEnabled(int id) const {
  HWND control = Control(id);
  return control != nullptr && IsWindowEnabled(control);
}

bool AppDriver::IsVisible(int id) const {
  HWND control = Control(id);
  return control != nullptr && IsWindowVisible(control);
}

int AppDriver::ComboIndex(int id) const {
  HWND combo = Control(id);
  DWORD_PTR index = 0;
  if (combo == nullptr || !SendTimeout(combo, CB_GETCURSEL, 0, 0, &index)) return CB_ERR;
  // CB_ERR is -1 but arrives in an unsigned variable; the cast through LRESULT restores the sign.
  return static_cast<int>(static_cast<LRESULT>(index));
}

int AppDriver::ComboCount(int id) const {
  HWND combo = Control(id);
  DWORD_PTR count = 0;
  if (combo == nullptr || !SendTimeout(combo, CB_GETCOUNT, 0, 0, &count)) return CB_ERR;
  return static_cast<int>(static_cast<LRESULT>(count));
}

std::optional<std::wstring> AppDriver::ComboText(int id) const {
  HWND combo = Control(id);
  const int index = ComboIndex(id);
  if (combo == nullptr || index < 0) return std::nullopt;
  const auto item = static_cast<WPARAM>(index);
  DWORD_PTR len = 0;
  if (!SendTimeout(combo, CB_GETLBTEXTLEN, item, 0, &len) || static_cast<LRESULT>(len) == CB_ERR) {
    return std::nullopt;
  }
  // CB_GETLBTEXT takes no buffer size, so the buffer must be made from the length asked for just
  // before, plus the terminating null.
  std::wstring text(len + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendTimeout(combo, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()), &got) ||
      static_cast<LRESULT>(got) == CB_ERR) {
    return std::nullopt;
  }
  text.resize(std::min<size_t>(got, len));
  return text;
}

bool AppDriver::WindowVisible() const { return window_ != nullptr && IsWindowVisible(window_); }

std::wstring AppDriver::Caption() const { return TextOf(window_); }

RECT AppDriver::WindowRect() const {
  RECT rect{};
  if (window_ != nullptr) GetWindowRect(window_, &rect);
  return rect;
}

bool AppDriver::ClickAt(POINT point) {
  const bool moved = MovePointer(point);
  // The button events carry the position as well, so the click lands on the
  // point even if the pointer was moved again in between.
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  if (width <= 1 || height <= 1) return false;
  // Absolute mouse positions run from 0 to 65535 across the primary screen. On a width of 1920, x
  // = 960 becomes 960 * 65535 / 1919, rounded to 32785, and x = 1919 becomes 65535.
  const LONG dx = MulDiv(point.x, 65535, width - 1);
  const LONG dy = MulDiv(point.y, 65535, height - 1);
  std::vector<INPUT> inputs(2);
  const DWORD buttons[] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
  for (size_t i = 0; i < inputs.size(); ++i) {
    inputs[i].type = INPUT_MOUSE;
    inputs[i].mi.dx = dx;
    inputs[i].mi.dy = dy;
    inputs[i].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons[i];
  }
  const bool sent = SendInputs(inputs);
  PumpFor(milliseconds(30));
  // The click is sent even if the pointer did not get to the point, but the result is then false.
  return moved && sent && Settle();
}

bool AppDriver::Click(int id) {
  HWND control = Control(id);
  RECT rect{};
  if (control == nullptr || !GetWindowRect(control, &rect)) return false;
  return ClickAt(POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
}

// Works without the pointer, but the send returns only when the click has been handled. If the
// handler opens a modal box, the send runs into its timeout and the result is false; Click does
// not wait in that way.
bool AppDriver::PressButton(int id) {
  HWND button = Control(id);
  return button != nullptr && SendTimeout(button, BM_CLICK, 0, 0) && Settle();
}

bool AppDriver::Foreground() {
  if (window_ == nullptr) return false;
  const DWORD self = GetCurrentThreadId();
  // Windows restricts which threads may change the foreground window. While the input queues are
  // joined, this thread shares the input state of the program.
  const bool attached = AttachThreadInput(self, thread_id_, TRUE) != 0;
  SetForegroundWindow(window_);
  if (attached) AttachThreadInput(self, thread_id_, FALSE);
  return WaitUntil([&] { return GetForegroundWindow() == window_; }, milliseconds(2000));
}

bool AppDriver::Focus(int id) {
  HWND control = Control(id);
  if (control == nullptr) return false;
  const DWORD self = GetCurrentThreadId();
  // SetFocus works only on windows of the calling thread's input queue, so the
  // queues are joined for the moment.
  const bool attached = AttachThreadInput(self, thread_id_, TRUE) != 0;
  SetForegroundWindow(window_);
  SetFocus(control);
  // GetFocus sees only the calling thread's queue, so it must be asked before the queues are
  // separated.
  const bool focused = GetFocus() == control;
  if (attached) AttachThreadInput(self, thread_id_, FALSE);
  return focused && Settle();
}

// Sends UTF-16 units instead of keys, so the keyboard layout does not matter. The text goes to
// whatever has the focus, so call Focus first.
bool AppDriver::TypeText(std::wstring_view text) {
  std::vector<INPUT> inputs;
  inputs.reserve(text.size() * 2);
  for (wchar_t ch : text) {
    const auto unit = static_cast<WORD>(ch);
    inputs.push_back(KeyInput(0, unit, KEYEVENTF_UNICODE));
    inputs.push_back(KeyInput(0, unit, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
  }
  return SendInputs(inputs) && Settle();
}

// Modifiers go down in the given order and up in reverse: Ctrl and Shift with End gives Ctrl,
// Shift and End down, then End, Shift and Ctrl up.
bool AppDriver::PressKey(WORD vk, std::initializer_list<WORD> modifiers) {
  auto key = [](WORD code, bool up) {
    DWORD flags = up ? KEYEVENTF_KEYUP : 0;
    if (IsExtendedKey(code)) flags |= KEYEVENTF_EXTENDEDKEY;
    return KeyInput(code, static_cast<WORD>(MapVirtualKeyW(code, MAPVK_VK_TO_VSC)), flags);
  };
  std::vector<INPUT> inputs;
  for (WORD m : modifiers) inputs.push_back(key(m, false));
  inputs.push_back(key(vk, false));
  inputs.push_back(key(vk, true));
  for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) {
    inputs.push_back(key(*it, true));
  }
  return SendInputs(inputs) && Settle();
}

bool AppDriver::ReplaceText(int id, std::wstring_view text) {
  if (!Focus(id)) return false;
  HWND control = Control(id);
  // Select everything, as a triple click or Ctrl+A would; the typed text replaces it.
  SendTimeout(control, EM_SETSEL, 0, -1);
  return TypeText(text);
}

bool AppDriver::SelectComboText(int id, std::wstring_view text) {
  HWND combo = Control(id);
  const int count = ComboCount(id);
  for (int i = 0; combo != nullptr && i < count; ++i) {
    const auto item = static_cast<WPARAM>(i);
    DWORD_PTR len = 0;
    if (!SendTimeout(combo, CB_GETLBTEXTLEN, item, 0, &len)) return false;
    std::wstring entry(len + 1, L'\0');
    if (!SendTimeout(combo, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(entry.data()))) {
      return false;
    }
    entry.resize(len);
    if (entry != text) continue;
    // CB_SETCURSEL changes the selection silently; the parent learns of a user's
    // choice from CBN_SELCHANGE, so that is sent as the combo box would.
    SendTimeout(combo, CB_SETCURSEL, item, 0);
    // WM_COMMAND carries the control's identifier in the low word and the notification code in the
    // high word. It goes to the direct parent, which may be a group box and not the main window.
    const auto notify =
        static_cast<WPARAM>(MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(CBN_SELCHANGE)));
    return SendTimeout(GetParent(combo), WM_COMMAND, notify, reinterpret_cast<LPARAM>(combo)) &&
           Settle();
  }
  return false;
}

bool AppDriver::Settle(milliseconds timeout) const {
  // Sent messages are handled before queued input, so one round trip is not
  // enough: give the queued input a moment, then make sure the thread answers.
  PumpFor(milliseconds(30));
  // A program that has ended counts as settled, so a click or key that closes it is still a
  // success.
  if (window_ == nullptr || !running()) return true;
  DWORD_PTR ignored = 0;
  const auto ms = static_cast<UINT>(timeout.count());
  // The second test of running() covers a program that ends while this message is under way.
  return SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, ms, &ignored) != 0 ||
         !running();
}

std::optional<MessageBoxInfo> AppDriver::FindMessageBox() const {
  if (pid_ == 0) return std::nullopt;
  FindTop find{pid_, true, nullptr, nullptr};
  EnumWindows(FindTopProc, reinterpret_cast<LPARAM>(&find));
  // A dialog that exists but is not visible is not reported, so WaitForMessageBox keeps polling
  // until it is shown.
  if (find.found == nullptr) return std::nullopt;
  MessageBoxInfo box;
  box.hwnd = find.found;
  box.caption = TextOf(find.found);
  box.text = TextOf(GetDlgItem(find.found, kMessageBoxTextId));
  return box;
}

std::optional<MessageBoxInfo> AppDriver::WaitForMessageBox(milliseconds timeout) const {
  std::optional<MessageBoxInfo> box;
  WaitUntil([&] { return (box = FindMessageBox()).has_value(); }, timeout);
  return box;
}

bool AppDriver::PressOk(const MessageBoxInfo& box, milliseconds timeout) const {
  HWND button = GetDlgItem(box.hwnd, IDOK);
  // A box with a lone OK button may give it the identifier of Cancel.
  if (button == nullptr) button = GetDlgItem(box.hwnd, IDCANCEL);
  if (button != nullptr) {
    // The result is ignored because the box may be destroyed during the click; the wait below
    // decides whether it went.
    SendTimeout(button, BM_CLICK, 0, 0);
  } else {
    PostMessageW(box.hwnd, WM_COMMAND, IDOK, 0);
  }
  return WaitUntil([&] { return !IsWindow(box.hwnd) || !IsWindowVisible(box.hwnd); }, timeout);
}

bool AppDriver::Close(milliseconds timeout) {
  if (window_ == nullptr || !running()) return !running();
  // Posted, not sent: closing may show a message box, which would block a send.
  PostMessageW(window_, WM_CLOSE, 0, 0);
  return WaitForExit(timeout);
}

bool AppDriver::WaitForExit(milliseconds timeout) const {
  return WaitUntil([&] { return !running(); }, timeout);
}

std::optional<DWORD> AppDriver::ExitCode() const {
  DWORD code = 0;
  // While the process runs, GetExitCodeProcess would give the placeholder STILL_ACTIVE, so no code
  // is returned until it has ended.
  if (process_ == nullptr || running() || !GetExitCodeProcess(process_, &code)) {
    return std::nullopt;
  }
  return code;
}

void AppDriver::Kill() {
  if (!running()) return;
  TerminateProcess(process_, 0xDEAD);
  // TerminateProcess only starts the ending, so the wait makes sure that files are released before
  // the folder is removed.
  WaitForSingleObject(process_, 5000);
}

std::optional<std::string> AppDriver::ReadSettings() const {
  // The wide sharing flags let the program write, replace or delete its settings while they are
  // being read here. A missing file gives nullopt, an empty one an empty string.
  HANDLE file = CreateFileW(ini_path().c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return bytes;
}

std::optional<std::wstring> AppDriver::SettingValue(const wchar_t* section,
                                                    const wchar_t* key) const {
  // The function returns this default when the key is absent. Two control characters are unlikely
  // as a real value, so an absent key can be told from an empty one.
  constexpr wchar_t kAbsent[] = L"\x01\x02";
  wchar_t value[1024] = {};
  GetPrivateProfileStringW(section, key, kAbsent, value, 1024, ini_path().c_str());
  if (std::wstring_view(value) == kAbsent) return std::nullopt;
  return std::wstring(value);
}

bool AppDriver::SaveScreenshot(const std::wstring& bmp_path) {
  // The virtual screen spans all monitors; its left or top is negative when a monitor lies left of
  // or above the primary one.
  const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                    GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  return SaveScreenRect(screen, bmp_path);
}

bool AppDriver::SaveScreenRect(const RECT& rect, const std::wstring& bmp_path) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const int left = rect.left;
  const int top = rect.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a device context, so the old one is
  // put back first.
  SelectObject(memory, old);

  BITMAPINFOHEADER info{};
  info.biSize = sizeof(info);
  info.biWidth = width;
  // A positive height asks for the rows from bottom to top, the usual order in a BMP file.
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets (15 + 3) &
  // ~3 = 16.
  const auto stride = static_cast<size_t>((width * 3 + 3) & ~3);
  std::vector<std::uint8_t> pixels(stride * static_cast<size_t>(height));
  const int lines = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (lines != height) return false;

  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;  // "BM"
  // At 24 bits per pixel there is no colour table, so the pixels follow directly after the two
  // headers, at 14 + 40 = 54 bytes.
  header.bfOffBits = sizeof(header) + sizeof(info);
  header.bfSize = static_cast<DWORD>(header.bfOffBits + pixels.size());
  HANDLE file = CreateFileW(bmp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, &header, sizeof(header), &written, nullptr) &&
            WriteFile(file, &info, sizeof(info), &written, nullptr) &&
            WriteFile(file, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
  CloseHandle(file);
  return ok;
}

}  // namespace tesmira::e2e
