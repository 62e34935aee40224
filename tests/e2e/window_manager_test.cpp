// The real tesmira.exe among the windows of a desktop with a window manager:
// openbox stacks and focuses Wine's windows, each an X window of its own, as
// on a Linux desktop (scripts/run-e2e.sh with TESMIRA_E2E_WM=openbox; without
// it these tests are skipped). What the window manager decides is read on its
// side too, through xprop, and keys are typed through the X server (xdotool),
// the way a user's keyboard reaches the window the window manager focused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/shell_support.h"

namespace tesmira::e2e {
namespace {

// A Unix command run from this Windows program: Wine starts ELF files as
// Unix processes, but gives them neither this program's standard handles nor
// a process to wait on, so the shell writes the output and then the status
// into files under /tmp, and this side waits for the status. What it prints,
// nullopt when it fails or does not end within 10 s. `command` has no quotes.
std::optional<std::string> RunUnix(const std::wstring& command) {
  static int runs = 0;
  const std::wstring base = L"/tmp/tesmira-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++runs);
  std::wstring line = L"/bin/sh -c \"" + command + L" > " + base +
                      L".out 2> /dev/null; echo $? > " + base + L".part && mv " + base + L".part " +
                      base + L".status\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return std::nullopt;
  }
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  const std::wstring status = ToWindowsPath(base + L".status");
  const std::wstring out = ToWindowsPath(base + L".out");
  std::optional<std::string> code;
  WaitUntil([&] { return (code = ReadFileBytes(status)).has_value(); });
  std::optional<std::string> output = ReadFileBytes(out);
  DeleteFileW(status.c_str());
  DeleteFileW(out.c_str());
  if (!code || code->rfind("0\n", 0) != 0) return std::nullopt;
  return output;
}

std::optional<std::string> XProp(const std::wstring& args) { return RunUnix(L"xprop " + args); }

// The window identifiers in xprop's answer, in its order ("window id # 0x...,
// 0x...", or a list after "=").
std::vector<unsigned long> XWindowIds(const std::string& answer) {
  std::vector<unsigned long> ids;
  for (size_t at = answer.find("0x"); at != std::string::npos; at = answer.find("0x", at + 2)) {
    ids.push_back(std::stoul(answer.substr(at), nullptr, 16));
  }
  return ids;
}

// The X window of a Wine top-level window, as winex11 records it.
unsigned long XWindowOf(HWND hwnd) {
  return static_cast<unsigned long>(
      reinterpret_cast<ULONG_PTR>(GetPropW(hwnd, L"__wine_x11_whole_window")));
}

// The window the window manager calls active (_NET_ACTIVE_WINDOW); 0 for none.
unsigned long XActiveWindow() {
  const std::optional<std::string> answer = XProp(L"-root _NET_ACTIVE_WINDOW");
  if (!answer) return 0;
  const std::vector<unsigned long> ids = XWindowIds(*answer);
  return ids.empty() ? 0 : ids.front();
}

// The managed windows from bottom to top (_NET_CLIENT_LIST_STACKING).
std::vector<unsigned long> XStacking() {
  const std::optional<std::string> answer = XProp(L"-root _NET_CLIENT_LIST_STACKING");
  return answer ? XWindowIds(*answer) : std::vector<unsigned long>{};
}

bool XStateHas(unsigned long window, std::string_view state) {
  const std::optional<std::string> answer =
      XProp(L"-id " + std::to_wstring(window) + L" _NET_WM_STATE");
  return answer && answer->find(state) != std::string::npos;
}

// A key typed on the X server's keyboard: it goes where the window manager
// put the focus.
bool XTypeKey(const std::wstring& key) { return RunUnix(L"xdotool key " + key).has_value(); }

std::wstring Hex(unsigned long id) {
  wchar_t text[32] = {};
  swprintf(text, 32, L"0x%lx", id);
  return text;
}

// Notepad maximised over the whole screen, in front with the keyboard in its
// text for Wine and for the window manager alike: a click on the text, as
// the user gives it, which the window manager takes for the user's choice.
bool ActivateUnderTheWindowManager(const Notepad& notepad) {
  const POINT centre = notepad.TextCentre();
  (void)RunUnix(L"xdotool mousemove " + std::to_wstring(centre.x) + L" " +
                std::to_wstring(centre.y) + L" click 1");
  return notepad.Activate([&] { return XActiveWindow() == XWindowOf(notepad.window()); });
}


struct DialogCount {
  DWORD pid;
  int count;
};

BOOL CALLBACK CountDialog(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<DialogCount*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (owner == search->pid && kDialogClass == cls && IsWindowVisible(hwnd)) ++search->count;
  return TRUE;
}

// How many message boxes the process shows.
int MessageBoxesOf(DWORD pid) {
  DialogCount search{pid, 0};
  EnumWindows(CountDialog, reinterpret_cast<LPARAM>(&search));
  return search.count;
}

class UnderAWindowManager : public testing::Test {
 protected:
  void SetUp() override {
    if (TesmiraExe().empty()) GTEST_SKIP() << "TESMIRA_EXE not given";
    wchar_t wm[32] = {};
    if (GetEnvironmentVariableW(L"TESMIRA_WINE_WM", wm, 32) == 0) {
      GTEST_SKIP() << "no window manager (scripts/run-e2e.sh with TESMIRA_E2E_WM=openbox)";
    }
    ASSERT_TRUE(XProp(L"-root _NET_SUPPORTING_WM_CHECK").has_value())
        << "xprop cannot be run (scripts/deps.sh linux)";
    ASSERT_TRUE(RunUnix(L"xdotool version").has_value())
        << "xdotool cannot be run (scripts/deps.sh linux)";
  }
};

// A hot key that fails while the user works in a large window: the message
// comes up in front of it with the keyboard, for Wine and for the window
// manager, above it for good (topmost); the key pressed again meanwhile adds
// no box, now or later; Return typed on the keyboard closes it, and the user
// is back in their text, which got nothing.
TEST_F(UnderAWindowManager, AFailedHotKeysMessageIsInFrontWithTheKeyboard) {
  for (const bool inTray : {false, true}) {
    SCOPED_TRACE(inTray ? "window hidden" : "window shown");
    AppDriver app(TesmiraExe());
    ASSERT_TRUE(app.Launch()) << app.error();
    if (inTray) {
      // Into the notification area, or minimised where there is none.
      PostMessageW(app.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
      ASSERT_TRUE(WaitUntil([&] { return !app.WindowVisible() || IsIconic(app.window()); }));
    }
    const Notepad notepad(SW_SHOWMAXIMIZED);
    ASSERT_NE(notepad.edit(), nullptr) << "Notepad did not come up maximised";
    ASSERT_TRUE(ActivateUnderTheWindowManager(notepad)) << "Wine's foreground " << GetForegroundWindow()
                                    << ", the window manager's " << Hex(XActiveWindow());

    ASSERT_TRUE(PressHotKey(VK_F10));  // nothing selected under the pointer
    const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
    ASSERT_TRUE(box.has_value()) << "no message box";
    EXPECT_EQ(Trimmed(box->text), L"Не удалось скопировать выделение!");
    const unsigned long boxX = XWindowOf(box->hwnd);
    ASSERT_NE(boxX, 0u) << "the box has no X window of its own";

    EXPECT_TRUE(WaitUntil([&] {
      return GetForegroundWindow() == box->hwnd && XActiveWindow() == boxX;
    })) << "Wine's foreground "
        << GetForegroundWindow() << " (the box " << box->hwnd << "), the window manager's "
        << Hex(XActiveWindow()) << " (the box " << Hex(boxX) << ", Notepad "
        << Hex(XWindowOf(notepad.window())) << ")";
    EXPECT_NE(GetWindowLongW(box->hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "not topmost";
    EXPECT_TRUE(XStateHas(boxX, "_NET_WM_STATE_ABOVE")) << "the window manager keeps it not above";
    const std::vector<unsigned long> stacking = XStacking();
    ASSERT_FALSE(stacking.empty());
    EXPECT_EQ(stacking.back(), boxX) << "not on top of the window manager's stack";
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(box->hwnd, nullptr), &info));
    EXPECT_TRUE(info.hwndFocus == box->hwnd || IsChild(box->hwnd, info.hwndFocus))
        << "the keyboard focus is on " << info.hwndFocus;

    // The key again while the box is up: still the one box.
    ASSERT_TRUE(PressHotKey(VK_F10));
    PumpFor(milliseconds(700));
    EXPECT_EQ(MessageBoxesOf(app.pid()), 1);

    ASSERT_TRUE(XTypeKey(L"Return"));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box->hwnd) || !IsWindowVisible(box->hwnd); }))
        << "Return did not reach the box";
    if (IsWindow(box->hwnd) && IsWindowVisible(box->hwnd)) {
      ASSERT_TRUE(app.PressOk(*box));
    }

    EXPECT_TRUE(WaitUntil([&] {
      return GetForegroundWindow() == notepad.window() &&
             XActiveWindow() == XWindowOf(notepad.window());
    })) << "Wine's foreground "
        << GetForegroundWindow() << ", the window manager's " << Hex(XActiveWindow());
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(notepad.window()) == notepad.edit(); }))
        << "the focus is not in Notepad's text: " << FocusOf(notepad.window());
    // No box for the key pressed meanwhile, once the first is gone.
    PumpFor(milliseconds(1500));
    EXPECT_EQ(MessageBoxesOf(app.pid()), 0) << "a second box came";
    EXPECT_EQ(AppDriver::TextOf(notepad.edit()), L"") << "the keys went into Notepad";
    ASSERT_TRUE(app.Close());
  }
}

}  // namespace
}  // namespace tesmira::e2e
