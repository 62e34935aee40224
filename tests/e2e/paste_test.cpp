// "вставлять сразу" against the real program: the selection hot key puts the
// words over the selected date in the window in front (an edit control of
// another program, Wine's Notepad) and gives the clipboard its text back; a
// console gets no keystroke; a window that never reads the paste leaves the
// words on the clipboard, also after the program has ended; with the box
// unticked the hot key only copies, as before.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/shell_support.h"
#include "tests/e2e/window_support.h"
#include "window/control_ids.h"
#include "window/option_table.h"

namespace tesmira::e2e {
namespace {

constexpr std::wstring_view kMyText = L"my text";
constexpr std::wstring_view kLine = L"Дата: 13.04.1999 г.";
constexpr int kDateStart = 6;  // «13.04.1999» within kLine
constexpr int kDateEnd = 16;

std::wstring LineWithWords() { return L"Дата: " + std::wstring(kWords13041999) + L" г."; }

// A formatted copy, as a word processor leaves it: the text and the same as
// HTML, a registered format.
const std::string kMyHtml = "<b>my text</b>";
UINT HtmlFormat() { return RegisterClipboardFormatW(L"HTML Format"); }

bool SetFormattedClipboard() {
  if (!SetClipboardText(kMyText)) return false;
  if (!OpenClipboard(nullptr)) return false;
  const bool ok = PutOnOpenClipboard(HtmlFormat(), kMyHtml.data(), kMyHtml.size());
  CloseClipboard();
  return ok;
}

class PasteOverTheSelection : public testing::Test {
 protected:
  void SetUp() override {
    if (TesmiraExe().empty()) GTEST_SKIP() << "TESMIRA_EXE not given";
  }
};

// Counts the V keys pressed anywhere (a low-level keyboard hook on a thread
// of its own, which answers the hook at once): the paste keystroke, and
// those of them pressed with Alt, Shift or Win down too, which make it
// another shortcut (Win+V opens the clipboard history).
class PasteKeyWatcher {
 public:
  PasteKeyWatcher() : thread_([this] { Run(); }) {
    while (!ready_.load()) Sleep(5);
  }
  ~PasteKeyWatcher() {
    PostThreadMessageW(threadId_.load(), WM_QUIT, 0, 0);
    thread_.join();
  }
  PasteKeyWatcher(const PasteKeyWatcher&) = delete;
  PasteKeyWatcher& operator=(const PasteKeyWatcher&) = delete;

  bool hooked() const { return hooked_.load(); }
  int presses() const { return presses_.load(); }
  int pressesWithOtherModifiers() const { return withOthers_.load(); }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (code == HC_ACTION && key->vkCode == 'V' && (key->flags & LLKHF_UP) == 0) {
      ++presses_;
      for (int other : {VK_MENU, VK_SHIFT, VK_LWIN, VK_RWIN}) {
        if ((GetAsyncKeyState(other) & 0x8000) != 0) {
          ++withOthers_;
          break;
        }
      }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  void Run() {
    presses_.store(0);
    withOthers_.store(0);
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
    threadId_.store(GetCurrentThreadId());
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, Hook, GetModuleHandleW(nullptr), 0);
    hooked_.store(hook != nullptr);
    ready_.store(true);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    if (hook != nullptr) UnhookWindowsHookEx(hook);
  }

  static inline std::atomic<int> presses_{0};
  static inline std::atomic<int> withOthers_{0};
  std::atomic<bool> ready_{false};
  std::atomic<bool> hooked_{false};
  std::atomic<DWORD> threadId_{0};
  std::thread thread_;
};

// The selection hot key, `modifiers` and F10, with the modifiers still held
// for `holdMs` after F10 went up, as a slow hand does.
bool PressF10Holding(const std::vector<WORD>& modifiers, int holdMs) {
  PumpFor(milliseconds(150));
  auto key = [](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0u) |
                    (vk == VK_LWIN ? static_cast<DWORD>(KEYEVENTF_EXTENDEDKEY) : 0u);
    return in;
  };
  std::vector<INPUT> press;
  for (WORD m : modifiers) press.push_back(key(m, false));
  press.push_back(key(VK_F10, false));
  press.push_back(key(VK_F10, true));
  std::vector<INPUT> release;
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) release.push_back(key(*m, true));
  const auto pressCount = static_cast<UINT>(press.size());
  const bool pressed = SendInput(pressCount, press.data(), sizeof(INPUT)) == pressCount;
  PumpFor(milliseconds(holdMs));
  const auto releaseCount = static_cast<UINT>(release.size());
  const bool released = SendInput(releaseCount, release.data(), sizeof(INPUT)) == releaseCount;
  PumpFor(milliseconds(30));
  return pressed && released;
}

bool SelectDateInLine(HWND edit) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kLine.data()),
                             SMTO_ABORTIFHUNG, 5000, &ignored) != 0 &&
         SendMessageTimeoutW(edit, EM_SETSEL, kDateStart, kDateEnd, SMTO_ABORTIFHUNG, 5000,
                             &ignored) != 0;
}

// The user's own kind of window: an edit control of another program holding a
// line with a date in it, the date selected, the pointer over it and some
// text of the user's on the clipboard.
TEST_F(PasteOverTheSelection, AnEditControlGetsTheWordsAndTheClipboardItsTextBack) {
  const std::vector<WORD> ctrlAltShift = {VK_CONTROL, VK_MENU, VK_SHIFT};
  const std::vector<WORD> win = {VK_LWIN};
  struct Row {
    const char* name;
    const char* autoPaste;
    const char* hotKey;
    std::vector<WORD> modifiers;
    int holdMs;   // modifiers held after F10
    bool pasted;  // the line gets the words, the clipboard its text back
  };
  const Row rows[] = {
      {"box ticked", "autoPaste=1", "hotKeySelection=Ctrl+Alt+Shift+F10", ctrlAltShift, 0, true},
      // The paste waits until the hand is off the modifiers: with them held,
      // Ctrl+V would be another shortcut.
      {"box ticked, modifiers held a moment", "autoPaste=1", "hotKeySelection=Ctrl+Alt+Shift+F10",
       ctrlAltShift, 400, true},
      // People hold them longer, too.
      {"box ticked, modifiers held 1.5 s", "autoPaste=1", "hotKeySelection=Ctrl+Alt+Shift+F10",
       ctrlAltShift, 1500, true},
      {"box ticked, Win held a moment", "autoPaste=1", "hotKeySelection=Win+F10", win, 400, true},
      // As before the box: the words wait on the clipboard, the line is as it was.
      {"box unticked", "autoPaste=0", "hotKeySelection=Ctrl+Alt+Shift+F10", ctrlAltShift, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AppDriver app(TesmiraExe());
    ASSERT_TRUE(app.Launch(IniWith({row.autoPaste, row.hotKey}))) << app.error();
    ASSERT_TRUE(app.NoMessageBox());
    ASSERT_EQ(app.IsChecked(OptionBox(&WindowOptions::autoPaste)), row.pasted);
    OtherProgram other;
    ASSERT_TRUE(SelectDateInLine(other.selected()));
    ASSERT_TRUE(SetFormattedClipboard());
    ASSERT_TRUE(other.Activate(other.selected()));
    PasteKeyWatcher watcher;
    ASSERT_TRUE(watcher.hooked());

    ASSERT_TRUE(PressF10Holding(row.modifiers, row.holdMs));
    if (row.pasted) {
      // The clipboard is read only once the line has changed: a read of the
      // test program's own, the paste target's process, would count as the paste.
      EXPECT_TRUE(WaitUntil([&] { return AppDriver::TextOf(other.selected()) == LineWithWords(); }))
          << "line: " << testing::PrintToString(AppDriver::TextOf(other.selected()));
      EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == kMyText; }))
          << "clipboard: " << testing::PrintToString(ClipboardText().value_or(L"<none>"));
      EXPECT_EQ(ClipboardLocale(), LCID{0x0419}) << "given back without its locale";
      EXPECT_EQ(ClipboardData(HtmlFormat()), kMyHtml) << "given back without its HTML";
      EXPECT_EQ(watcher.presses(), 1);
      EXPECT_EQ(watcher.pressesWithOtherModifiers(), 0) << "the hand was still on the keys";
    } else {
      EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == kWords13041999; }))
          << "clipboard: " << testing::PrintToString(ClipboardText().value_or(L"<none>"));
      PumpFor(milliseconds(500));
      EXPECT_EQ(AppDriver::TextOf(other.selected()), kLine);
      EXPECT_EQ(watcher.presses(), 0);
    }
    EXPECT_EQ(app.Text(kIdMemoText), kWords13041999);
    EXPECT_TRUE(app.NoMessageBox());
    ASSERT_TRUE(app.Close());
  }
}

TEST_F(PasteOverTheSelection, NotepadGetsTheWords) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch(IniWith({"autoPaste=1"}))) << app.error();
  Notepad notepad;
  ASSERT_NE(notepad.edit(), nullptr) << "Notepad did not come up";
  ASSERT_TRUE(SelectDateInLine(notepad.edit()));
  ASSERT_TRUE(SetClipboardText(kMyText));
  ASSERT_TRUE(notepad.Activate());

  ASSERT_TRUE(PressHotKey(VK_F10));
  EXPECT_TRUE(WaitUntil([&] { return AppDriver::TextOf(notepad.edit()) == LineWithWords(); }))
      << "Notepad: " << testing::PrintToString(AppDriver::TextOf(notepad.edit()));
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == kMyText; }))
      << "clipboard: " << testing::PrintToString(ClipboardText().value_or(L"<none>"));
  EXPECT_TRUE(app.NoMessageBox());
  ASSERT_TRUE(app.Close());
}

// A console in front (its command running), the date selected in a window
// behind it under the pointer: the selection is copied and converted, but
// no Ctrl+V goes to the console; the words wait on the clipboard as without
// the box.
TEST_F(PasteOverTheSelection, AConsoleGetsNoKeystroke) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch(IniWith({"autoPaste=1"}))) << app.error();
  OtherProgram other;

  const ConsoleCommand consoleCommand;
  const HWND console = consoleCommand.window();
  ASSERT_NE(console, nullptr) << "the console window did not appear";
  // Out of the way of the other program's window, which the pointer is over.
  SetWindowPos(console, nullptr, 600, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  ASSERT_TRUE(SetClipboardText(kMyText));
  RECT rect{};
  GetWindowRect(other.selected(), &rect);
  const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  ASSERT_TRUE(WaitUntil(
      [&] {
        SetForegroundWindow(console);
        const bool pointerThere = TryMovePointer(centre);
        return GetForegroundWindow() == console && pointerThere &&
               WindowFromPoint(centre) == other.selected();
      },
      milliseconds(5000)));
  PasteKeyWatcher watcher;
  ASSERT_TRUE(watcher.hooked());

  ASSERT_TRUE(PressHotKey(VK_F10));
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == kWords13041999; }))
      << "clipboard: " << testing::PrintToString(ClipboardText().value_or(L"<none>"));
  PumpFor(milliseconds(500));
  EXPECT_EQ(watcher.presses(), 0) << "a paste keystroke went to the console";
  EXPECT_EQ(ClipboardText(), kWords13041999);
  EXPECT_TRUE(consoleCommand.running()) << "the console's command ended";
  EXPECT_TRUE(app.NoMessageBox());
  ASSERT_TRUE(app.Close());
}

// A window that takes the keystroke but never reads the clipboard (the
// control copies on Ctrl+C and ignores Ctrl+V): after the wait the words stay
// on the clipboard as ordinary text, not the user's old text, which a late
// paste would put into their document; they are still there once the
// program has ended.
TEST_F(PasteOverTheSelection, AWindowThatDoesNotPasteLeavesTheWordsOnTheClipboard) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch(IniWith({"autoPaste=1"}))) << app.error();
  OtherProgram other;
  ASSERT_TRUE(SetClipboardText(kMyText));
  ASSERT_TRUE(other.Activate(other.copier()));
  PasteKeyWatcher watcher;
  ASSERT_TRUE(watcher.hooked());

  ASSERT_TRUE(PressHotKey(VK_F10));
  // The test program is the paste target's process: it must not read the
  // clipboard while the program waits for the paste.
  EXPECT_TRUE(WaitUntil([&] { return watcher.presses() == 1; })) << "no paste keystroke";
  EXPECT_TRUE(WaitUntil([&] { return app.Text(kIdMemoText) == kWords13041999; }));
  PumpFor(milliseconds(3000));
  EXPECT_EQ(ClipboardText(), kWords13041999);
  EXPECT_EQ(AppDriver::TextOf(other.copier()), L"13.04.1999");
  // Whatever the window did with the keystroke, it was not taking the words.
  const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
  ASSERT_TRUE(box.has_value());
  EXPECT_NE(box->text.find(L"Окно не взяло слова"), std::wstring::npos) << box->text;
  ASSERT_TRUE(app.PressOk(*box));
  ASSERT_TRUE(app.Close());
  EXPECT_EQ(ClipboardText(), kWords13041999) << "gone with the program";
}

}  // namespace
}  // namespace tesmira::e2e
