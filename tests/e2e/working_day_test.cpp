// A day in the notification area with the real tesmira.exe: the settings
// survive logoff and a killed process, the hot keys work for a copy that was
// never activated, the settings find a place when the program's folder is
// read-only, no other program's mutex keeps it from starting, a console's
// command survives the copy keystroke, and a hot key's message box gives the
// user back the window they were working in.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/shell_support.h"
#include "tests/e2e/window_support.h"
#include "window/control_ids.h"
#include "window/option_table.h"

namespace tesmira::e2e {
namespace {

class WorkingDay : public testing::Test {
 protected:
  void SetUp() override {
    if (TesmiraExe().empty()) GTEST_SKIP() << "TESMIRA_EXE not given";
  }
};

bool Contains(const std::optional<std::string>& text, std::string_view part) {
  return text && text->find(part) != std::string::npos;
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Logoff: Windows asks with WM_QUERYENDSESSION, then ends the process right
// after WM_ENDSESSION, with no WM_CLOSE. A place set by another program's
// SetWindowPos starts no delayed save, so only the session's end writes it.
TEST_F(WorkingDay, LogoffSavesWhatChanged) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(app.Click(OptionBox(&OptionSet::yearNum)));
  ASSERT_TRUE(app.Click(kIdRbEndingGenitive));
  ASSERT_TRUE(SetWindowPos(app.window(), nullptr, 333, 222, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(app.window(), WM_QUERYENDSESSION, 0,
                                  static_cast<LPARAM>(ENDSESSION_LOGOFF), SMTO_ABORTIFHUNG, 5000,
                                  &answer));
  EXPECT_EQ(answer, TRUE) << "the program must not hold up the logoff";
  ASSERT_TRUE(SendMessageTimeoutW(app.window(), WM_ENDSESSION, TRUE,
                                  static_cast<LPARAM>(ENDSESSION_LOGOFF), SMTO_ABORTIFHUNG, 5000,
                                  nullptr));
  EXPECT_EQ(app.SettingValue(L"Options", L"yearNum"), L"1");
  EXPECT_EQ(app.SettingValue(L"Options", L"idEnding"), L"1");
  EXPECT_EQ(app.SettingValue(L"Options", L"xPos"), L"333");
  EXPECT_EQ(app.SettingValue(L"Options", L"yPos"), L"222");
  EXPECT_TRUE(app.NoMessageBox());
  app.Kill();  // as Windows ends it
}

// A change reaches the disk a moment later without closing, so a killed
// process (or a power cut) loses nothing the user did a while ago.
TEST_F(WorkingDay, ChangesSurviveAKill) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(app.Click(OptionBox(&OptionSet::dayNum)));
  ASSERT_TRUE(app.Click(OptionBox(&WindowOptions::dark)));
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto file = app.ReadSettings();
        return Contains(file, "dayNum=1\r\n") && Contains(file, "dark=1\r\n");
      },
      milliseconds(5000)))
      << testing::PrintToString(app.ReadSettings().value_or("<no file>"));
  app.Kill();
  ASSERT_TRUE(app.WaitForExit());

  // A start with the file the killed copy left reads them.
  AppDriver again(app.exe_path());
  ASSERT_TRUE(again.Launch(app.ReadSettings())) << again.error();
  EXPECT_TRUE(again.IsChecked(OptionBox(&OptionSet::dayNum)));
  EXPECT_TRUE(again.IsChecked(OptionBox(&WindowOptions::dark)));
  ASSERT_TRUE(again.Close());
}

// Started minimised without activation (a shortcut set to "Run: Minimised",
// "start /min"), behind the window the user works in: the window goes to
// the notification area and is never activated, yet the keys work.
TEST_F(WorkingDay, HotKeysWorkForAWindowNeverActivated) {
  OtherProgram other;
  ASSERT_TRUE(other.Activate(other.unselected()));
  AppDriver app(TesmiraExe());
  app.set_show_command(SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(WaitUntil([&] { return !app.WindowVisible(); })) << "not in the notification area";
  EXPECT_EQ(GetForegroundWindow(), other.window()) << "the start took the focus";

  ASSERT_TRUE(SetClipboardText(L"13.04.1999"));
  ASSERT_TRUE(PressHotKey(VK_F11));
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == kWords13041999; }))
      << "clipboard: " << testing::PrintToString(ClipboardText().value_or(L"<none>"));

  ASSERT_TRUE(PressHotKey(VK_F12));
  EXPECT_TRUE(WaitUntil([&] { return app.WindowVisible() && !IsIconic(app.window()); }));
  EXPECT_TRUE(app.NoMessageBox());
  ASSERT_TRUE(app.Close());
}

// A program folder that does not take the settings file (C:\Program Files, a
// read-only share; here a folder stands where the file would go, which the
// start names once as no file it can read) keeps them under %APPDATA%, and
// the next start reads them from there. When neither place can take them, the
// start says that they will not be saved, and closing says nothing more.
TEST_F(WorkingDay, SettingsLiveUnderAppDataWhenTheProgramFolderIsClosed) {
  const std::wstring perUser = PerUserSettingsPath();
  ASSERT_FALSE(perUser.empty());
  const auto blockBeside = [](const AppDriver& app) {
    CreateDirectoryW(app.ini_path().c_str(), nullptr);
  };
  const auto startMessage = [](const AppDriver& app) {
    const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
    ASSERT_TRUE(box.has_value()) << "no word at start of the folder in the file's place";
    EXPECT_NE(box->text.find(L"не удаётся прочитать (это не обычный файл)"), std::wstring::npos)
        << testing::PrintToString(box->text);
    ASSERT_TRUE(app.PressOk(*box));
  };
  {
    AppDriver app(TesmiraExe());
    app.set_prepare(blockBeside);
    ASSERT_TRUE(app.Launch()) << app.error();
    ASSERT_NO_FATAL_FAILURE(startMessage(app));
    ASSERT_TRUE(app.Click(OptionBox(&WindowOptions::dark)));
    ASSERT_TRUE(app.Close());
    EXPECT_TRUE(app.NoMessageBox());
    EXPECT_EQ(app.ExitCode(), 0u);
    EXPECT_TRUE(Contains(ReadFileBytes(perUser), "dark=1\r\n"))
        << testing::PrintToString(ReadFileBytes(perUser).value_or("<no file>"));
    EXPECT_TRUE(IsDirectory(app.ini_path()));
  }
  {
    AppDriver app(TesmiraExe());
    app.set_prepare(blockBeside);
    ASSERT_TRUE(app.Launch()) << app.error();
    // The settings are found under %APPDATA% now: nothing to say.
    EXPECT_TRUE(app.IsChecked(OptionBox(&WindowOptions::dark))) << "not read from %APPDATA%";
    ASSERT_TRUE(app.Close());
  }
  {
    // A writable file beside the program wins: portable use stays as it was.
    AppDriver app(TesmiraExe());
    ASSERT_TRUE(app.Launch(IniWith({"dark=0"}))) << app.error();
    EXPECT_FALSE(app.IsChecked(OptionBox(&WindowOptions::dark)));
    ASSERT_TRUE(app.Close());
  }
  {
    RemovePerUserSettings();
    AppDriver app(TesmiraExe());
    app.set_prepare([&](const AppDriver& a) {
      blockBeside(a);
      const std::wstring folder = perUser.substr(0, perUser.find_last_of(L'\\'));
      CreateDirectoryW(folder.c_str(), nullptr);
      CreateDirectoryW(perUser.c_str(), nullptr);
    });
    ASSERT_TRUE(app.Launch()) << app.error();
    const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
    ASSERT_TRUE(box.has_value()) << "no word at start";
    EXPECT_NE(box->text.find(L"настройки не будут сохраняться."), std::wstring::npos)
        << testing::PrintToString(box->text);
    ASSERT_TRUE(app.PressOk(*box));
    PostMessageW(app.window(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(app.WaitForExit());
  }
}

// Another program owning a mutex of a generic name does not concern us.
TEST_F(WorkingDay, AnotherProgramsMutexDoesNotStopTheStart) {
  HANDLE other = CreateMutexW(nullptr, TRUE, L"mutex");
  ASSERT_NE(other, nullptr);
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  EXPECT_TRUE(app.NoMessageBox());
  EXPECT_TRUE(app.running());
  ASSERT_TRUE(app.Close());
  ReleaseMutex(other);
  CloseHandle(other);
}

// F10 over a console whose command is running: the copy keystroke must not
// be Ctrl+C, which would end the command (and with it the console).
TEST_F(WorkingDay, F10OverAConsoleLeavesItsCommandRunning) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();

  const ConsoleCommand consoleCommand;
  const HWND console = consoleCommand.window();
  ASSERT_NE(console, nullptr) << "the console window did not appear";

  SetForegroundWindow(console);
  RECT rect{};
  GetWindowRect(console, &rect);
  const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  ASSERT_TRUE(WaitUntil(
      [&] {
        SetForegroundWindow(console);
        const bool pointerThere = TryMovePointer(centre);
        return GetForegroundWindow() == console && pointerThere;
      },
      milliseconds(5000)));

  ASSERT_TRUE(PressHotKey(VK_F10));
  // Nothing is marked in the console: nothing arrives, and the user is told.
  const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
  if (box) {
    ASSERT_TRUE(app.PressOk(*box));
  }
  PumpFor(milliseconds(1500));
  EXPECT_TRUE(consoleCommand.running()) << "the console's command was interrupted";
  EXPECT_TRUE(IsWindow(console)) << "the console was closed";
  EXPECT_TRUE(app.running());
  ASSERT_TRUE(app.Close());
}

// A date marked with the mouse in a console converts: the console copies it
// through its own Copy command, and the command running there gets no key.
TEST_F(WorkingDay, F10OverADateMarkedInAConsoleConvertsIt) {
  // Marking with the mouse (QuickEdit), as the console's settings allow.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Console", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const DWORD quickEdit = 1;
  RegSetValueExW(key, L"QuickEdit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&quickEdit),
                 sizeof(quickEdit));
  RegCloseKey(key);
  struct QuickEditOff {
    ~QuickEditOff() { RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Console", L"QuickEdit"); }
  } quickEditOff;

  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(SetClipboardText(L"my text"));
  const ConsoleCommand consoleCommand;
  const HWND console = consoleCommand.window();
  ASSERT_NE(console, nullptr) << "the console window did not appear";
  ASSERT_TRUE(WaitUntil([&] {
    SetForegroundWindow(console);
    return GetForegroundWindow() == console;
  }));
  PumpFor(milliseconds(300));  // the date printed and drawn

  // The date stands in the first ten cells of the first line: a drag from the
  // middle of the first cell to the middle of the tenth.
  RECT client{};
  GetClientRect(console, &client);
  const int cell = (client.right - client.left) / 80;
  POINT from{cell / 2, cell};  // cells are about twice as high as wide
  POINT to{cell * 9 + cell / 2, cell};
  ClientToScreen(console, &from);
  ClientToScreen(console, &to);
  ASSERT_TRUE(MovePointer(from));
  const auto button = [](DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
    PumpFor(milliseconds(50));
  };
  button(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(MovePointer(to));
  button(MOUSEEVENTF_LEFTUP);

  ASSERT_TRUE(PressHotKey(VK_F10));
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == kWords13041999; }))
      << "clipboard: " << testing::PrintToString(ClipboardText().value_or(L"<none>"));
  EXPECT_TRUE(app.NoMessageBox());
  PumpFor(milliseconds(500));
  EXPECT_TRUE(consoleCommand.running()) << "the console's command was interrupted";
  ASSERT_TRUE(app.Close());
}

// After OK on a hot key's message box the user types on where they were; the
// program's own window stays as it was, shown or in the notification area.
TEST_F(WorkingDay, AfterAHotKeyMessageTheFocusIsBack) {
  for (const bool inTray : {false, true}) {
    SCOPED_TRACE(inTray ? "window in the notification area" : "window shown");
    AppDriver app(TesmiraExe());
    ASSERT_TRUE(app.Launch()) << app.error();
    if (inTray) {
      PostMessageW(app.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
      ASSERT_TRUE(WaitUntil([&] { return !app.WindowVisible(); }));
    }
    OtherProgram other;
    ASSERT_TRUE(other.Activate(other.unselected()));

    ASSERT_TRUE(PressHotKey(VK_F10));  // nothing selected there
    const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(Trimmed(box->text), L"Не удалось скопировать выделение!");
    ASSERT_TRUE(app.PressOk(*box));

    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == other.window(); }))
        << "the foreground is " << GetForegroundWindow();
    // The other program puts its focus back itself, when its thread handles
    // the activation, a moment after the foreground has changed.
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(other.window()) == other.unselected(); }))
        << "the focus is not where the user left it: " << FocusOf(other.window());
    EXPECT_EQ(app.WindowVisible(), !inTray);
    ASSERT_TRUE(app.Close());
  }
}

}  // namespace
}  // namespace tesmira::e2e
