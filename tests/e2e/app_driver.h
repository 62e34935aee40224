// Drives a copy of the program through its main window from another process,
// for the end-to-end tests.
//
// Each AppDriver copies the executable into a fresh folder of its own (the
// program keeps its settings file beside the executable, so every test starts
// from a known file, or from none), starts it there and finds its main window
// by caption and process. Controls are found by their identifiers (see
// window/control_ids.h). Input is produced with SendInput, as a user's would
// be: the mouse is moved to the centre of a control and clicked, text is typed
// into the focused control. Everything that waits is bounded; a failed wait
// returns false or an empty value and the test decides what that means.
//
// The destructor ends the program if it still runs and removes the folder
// (set TESMIRA_E2E_KEEP=1 to keep it for a look after a failure).
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tesmira::e2e {

inline constexpr std::wstring_view kMainCaption = L"Tesmira 1.03";
// The dialog class of message boxes (and of every other dialog).
inline constexpr std::wstring_view kDialogClass = L"#32770";
// The message box's text is a static control with this identifier.
inline constexpr int kMessageBoxTextId = 0xFFFF;

using std::chrono::milliseconds;
inline constexpr milliseconds kDefaultWait{10000};

// Paths of the programs under test: TESMIRA_EXE / TESMIRA_E2E_FIXTURE from the
// environment or --tesmira-exe= / --fixture-exe= on the command line (set by
// e2e_main.cpp). Unix paths are turned into Wine's Z: paths. Empty if unknown.
const std::wstring& TesmiraExe();
const std::wstring& FixtureExe();
void SetTesmiraExe(std::wstring path);
void SetFixtureExe(std::wstring path);
// Wine's drive Z: maps the Unix root; Windows paths pass unchanged.
std::wstring ToWindowsPath(std::wstring path);
// Folder for screenshots of the run (TESMIRA_E2E_ARTIFACTS); empty if not set.
std::wstring ArtifactsDir();
// Saves a screenshot named name.bmp into ArtifactsDir(), if that is set.
bool SaveArtifactScreenshot(const std::wstring& name);

// Calls pred until it returns true, pumping this thread's messages between the
// tries; false if it is still false after timeout.
bool WaitUntil(const std::function<bool()>& pred, milliseconds timeout = kDefaultWait);
// Handles this thread's queued messages for a while (lets a SetCursorPos be seen
// by other processes, among others).
void PumpFor(milliseconds duration);

// Puts the mouse pointer on `point` (screen coordinates) once, handles this
// thread's messages for a moment and tells whether the pointer is there now.
// Other processes see the new position only once this thread has handled the
// mouse move it queued, and under Wine a pending X pointer event can still put
// the old position back.
bool TryMovePointer(POINT point);
// TryMovePointer until the pointer stays on `point`; false after timeout.
bool MovePointer(POINT point, milliseconds timeout = milliseconds(2000));

// The control with the keyboard focus in the thread of the top-level window
// `window`, of any process; nullptr for none.
HWND FocusOf(HWND window);

// Opens the clipboard for `owner`, trying up to `tries` times `pause_ms` apart
// (OpenClipboard fails while another thread or program holds it).
bool OpenClipboardRetrying(HWND owner = nullptr, int tries = 100, DWORD pause_ms = 10);
// The bytes of one clipboard format, the clipboard opened as above; nullopt
// when it cannot be opened or holds no such format.
std::optional<std::string> ClipboardData(UINT format, int tries = 100, DWORD pause_ms = 10);
// The clipboard's CF_UNICODETEXT, up to its terminating zero.
std::optional<std::wstring> ClipboardText(int tries = 100, DWORD pause_ms = 10);
// Puts a copy of `bytes` bytes at `data` on the clipboard this thread has
// open, as `format`.
bool PutOnOpenClipboard(UINT format, const void* data, size_t bytes);
// Puts text as CF_UNICODETEXT with the Russian locale (CF_LOCALE 0x0419), so
// that programs reading CF_TEXT get correct Windows-1251, on the clipboard
// this thread has open.
bool PutTextOnOpenClipboard(std::wstring_view text);
// The same in place of what the clipboard holds.
bool SetClipboardText(std::wstring_view text);
bool ClearClipboard();

// Where the program keeps its settings when its own folder does not take the
// file: %APPDATA%\Tesmira\tesmira.ini. The test program clears that folder
// before and after every test (e2e_main.cpp).
std::wstring PerUserSettingsPath();
void RemovePerUserSettings();

struct MessageBoxInfo {
  HWND hwnd = nullptr;
  std::wstring caption;
  std::wstring text;
};

class AppDriver {
 public:
  // exe: the program to copy and run (a Windows or Unix path).
  explicit AppDriver(std::wstring exe);
  ~AppDriver();
  AppDriver(const AppDriver&) = delete;
  AppDriver& operator=(const AppDriver&) = delete;

  // Copies the program into a new folder, writes its settings file there first
  // if ini is given (bytes as they are: the program reads Windows-1251), starts
  // it and waits for its main window. False (with the reason in error()) if
  // something fails or no window appears in time.
  bool Launch(std::optional<std::string> ini = std::nullopt, milliseconds timeout = kDefaultWait);
  // Starts one more copy of the same executable in the same folder (to test
  // what a second instance does); returns its process handle, closed by the caller.
  HANDLE LaunchAnother() const;
  // How the next Launch asks the program to show its window (STARTUPINFO's
  // wShowWindow, as a shortcut's "Run: Minimised" does); SW_SHOWDEFAULT
  // when not set.
  void set_show_command(WORD show) { show_command_ = show; }
  // Runs in the next Launch once the folder is ready, before the program starts.
  void set_prepare(std::function<void(const AppDriver&)> prepare) { prepare_ = std::move(prepare); }

  const std::wstring& error() const { return error_; }
  const std::wstring& folder() const { return folder_; }
  const std::wstring& exe_path() const { return exe_path_; }
  std::wstring ini_path() const;
  DWORD pid() const { return pid_; }
  HANDLE process() const { return process_; }
  HWND window() const { return window_; }
  bool running() const;

  // --- finding and reading controls ---
  HWND Control(int id) const;
  std::wstring Text(int id) const;
  static std::wstring TextOf(HWND hwnd);
  // BST_UNCHECKED / BST_CHECKED / BST_INDETERMINATE; -1 if there is no such control.
  int CheckState(int id) const;
  bool IsChecked(int id) const { return CheckState(id) == BST_CHECKED; }
  bool IsEnabled(int id) const;
  bool IsVisible(int id) const;
  // The text of the selected item of a combo box; nullopt if none is selected.
  std::optional<std::wstring> ComboText(int id) const;
  int ComboIndex(int id) const;
  int ComboCount(int id) const;
  bool WindowVisible() const;
  std::wstring Caption() const;
  RECT WindowRect() const;

  // --- input as a user would give it ---
  // Moves the mouse to the centre of the control and clicks it (left button).
  bool Click(int id);
  bool ClickAt(POINT screen_point);
  // BM_CLICK, for buttons that a synthetic click cannot reach.
  bool PressButton(int id);
  // Brings the main window to the front and focuses the control.
  bool Focus(int id);
  // Types text into the focused control (KEYEVENTF_UNICODE, one character at a time).
  bool TypeText(std::wstring_view text);
  // Presses one key with modifiers held, e.g. PressKey(VK_RETURN), PressKey('A', {VK_CONTROL}).
  bool PressKey(WORD vk, std::initializer_list<WORD> modifiers = {});
  // Focuses the control, selects all its text and types text in its place.
  bool ReplaceText(int id, std::wstring_view text);
  // Picks the combo box item with exactly this text through the keyboard-free
  // way (CB_SETCURSEL + the CBN_SELCHANGE notification the parent expects).
  bool SelectComboText(int id, std::wstring_view text);
  // Waits until the program has handled everything sent to it so far.
  bool Settle(milliseconds timeout = kDefaultWait) const;

  // --- message boxes of this process ---
  std::optional<MessageBoxInfo> FindMessageBox() const;
  std::optional<MessageBoxInfo> WaitForMessageBox(milliseconds timeout = kDefaultWait) const;
  // Presses the box's OK button and waits for it to go away.
  bool PressOk(const MessageBoxInfo& box, milliseconds timeout = kDefaultWait) const;
  bool NoMessageBox() const { return !FindMessageBox().has_value(); }

  // --- ending ---
  // Sends WM_CLOSE to the main window and waits for the process to end.
  bool Close(milliseconds timeout = kDefaultWait);
  bool WaitForExit(milliseconds timeout = kDefaultWait) const;
  // nullopt while running.
  std::optional<DWORD> ExitCode() const;
  void Kill();

  // --- the settings file ---
  // The whole file as bytes; nullopt if it does not exist.
  std::optional<std::string> ReadSettings() const;
  // One value read through the profile functions; nullopt if absent.
  std::optional<std::wstring> SettingValue(const wchar_t* section, const wchar_t* key) const;

  // Saves a picture of the whole screen as a 24-bit BMP (scripts/run-e2e.sh turns
  // the BMPs of its artefact folder into PNGs).
  static bool SaveScreenshot(const std::wstring& bmp_path);
  // What the screen shows inside `rect` (screen coordinates), as a 24-bit BMP.
  static bool SaveScreenRect(const RECT& rect, const std::wstring& bmp_path);

 private:
  HWND FindMainWindow() const;
  bool Foreground();

  std::wstring source_exe_;
  std::wstring folder_;
  std::wstring exe_path_;
  std::wstring error_;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  DWORD thread_id_ = 0;
  HWND window_ = nullptr;
  std::optional<WORD> show_command_;
  std::function<void(const AppDriver&)> prepare_;
};

}  // namespace tesmira::e2e
