// The real tesmira.exe writing its settings file when the window closes: the
// whole file when there was none, an existing file updated where each key
// stands, and a file that cannot be written.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/window_support.h"
#include "tests/support/option_boxes.h"
#include "window/control_ids.h"

namespace tesmira::e2e {
namespace {

using namespace boxes;

class WindowSettings : public testing::Test {
 protected:
  void SetUp() override {
    if (TesmiraExe().empty()) GTEST_SKIP() << "TESMIRA_EXE not given";
  }
};

// Files left in the program's folder other than the program and its settings
// (a temporary settings file is "tesmira.ini.<id>.tmp"). A failed save must
// leave none: Wine's ReplaceFileW, for one, leaves an "rf<hex>.tmp" after each
// failed attempt, which is why the program renames over the file instead.
std::wstring LeftoverFiles(const AppDriver& app) {
  std::wstring names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((app.folder() + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L".." || _wcsicmp(name.c_str(), L"tesmira.exe") == 0 ||
        _wcsicmp(name.c_str(), L"tesmira.ini") == 0) {
      continue;
    }
    names += name + L" ";
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

TEST_F(WindowSettings, FirstCloseWritesAllKeysInOrder) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_FALSE(app.ReadSettings().has_value());
  // Alt+F4, as a user closes the window from the keyboard.
  ASSERT_TRUE(app.Focus(kIdEditInput));
  app.PressKey(VK_F4, {VK_MENU});
  ASSERT_TRUE(app.WaitForExit());
  EXPECT_EQ(app.ExitCode(), 0u);
  EXPECT_EQ(app.ReadSettings(),
            "[Options]\r\n"
            "xPos=450\r\nyPos=200\r\nidEnding=0\r\n"
            "capital=0\r\ncapitalFirst=0\r\ndayNum=0\r\nmonthNum=0\r\nyearNum=0\r\n"
            "clipboard=1\r\nbracketText=0\r\nbracketDate=0\r\ninsert=0\r\ninsertYear=1\r\n"
            "insertDot=0\r\ninsertNull=0\r\nautoStart=0\r\nstayTop=0\r\ndark=0\r\n"
            "hotKeySelection=Ctrl+Alt+Shift+F10\r\nhotKeyClipboard=Ctrl+Alt+Shift+F11\r\n"
            "hotKeyRestore=Ctrl+Alt+Shift+F12\r\nautoPaste=0\r\n");
  EXPECT_EQ(LeftoverFiles(app), L"");
}

// What the user changed is what the next start reads: every box, the ending
// and the place of the window.
TEST_F(WindowSettings, CloseSavesWhatTheUserChanged) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch(IniWith({"xPos=300", "yPos=250"}))) << app.error();
  for (int id : {kCapital, kDayNum, kMonthNum, kYearNum, kClipboard, kBracketText, kInsert,
                 kBracketDate, kInsertYear, kInsertDot, kInsertNull, kStayTop, kDark, kInsertOne}) {
    ASSERT_TRUE(app.Click(id)) << "check box " << id;
  }
  ASSERT_TRUE(app.Click(kIdRbEndingGenitive));
  // Moved by the program's own means: the title bar's system menu is no
  // business of this test.
  ASSERT_TRUE(SetWindowPos(app.window(), nullptr, 320, 270, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  ASSERT_TRUE(app.Close());
  EXPECT_EQ(app.ReadSettings(),
            "[Options]\r\n"
            "xPos=320\r\nyPos=270\r\nidEnding=1\r\n"
            "capital=1\r\ncapitalFirst=0\r\ndayNum=1\r\nmonthNum=1\r\nyearNum=1\r\n"
            "clipboard=0\r\nbracketText=1\r\nbracketDate=1\r\ninsert=1\r\ninsertYear=0\r\n"
            "insertDot=1\r\ninsertNull=1\r\nautoStart=0\r\nstayTop=1\r\ndark=1\r\n"
            "hotKeySelection=Ctrl+Alt+Shift+F10\r\nhotKeyClipboard=Ctrl+Alt+Shift+F11\r\n"
            "hotKeyRestore=Ctrl+Alt+Shift+F12\r\nautoPaste=0\r\n");
}

// A file that a user (or an older version) left: each key is updated on its
// own line, case of the names kept, unknown lines and other sections kept byte
// for byte, missing keys added at the end of the section.
TEST_F(WindowSettings, CloseUpdatesAnExistingFileInPlace) {
  const std::string before =
      "; Tesmira\r\n"
      "[Other]\r\n"
      "xPos=1\r\n"
      "\r\n"
      "[options]\r\n"
      "DARK=0\r\n"
      "note=keep me\r\n"
      "XPOS = 300\r\n"
      "yPos=250\r\n"
      "insertYear=1\r\n"
      "\r\n"
      "[Later]\r\n"
      "a=b\r\n";
  const std::string after =
      "; Tesmira\r\n"
      "[Other]\r\n"
      "xPos=1\r\n"
      "\r\n"
      "[options]\r\n"
      "DARK=1\r\n"
      "note=keep me\r\n"
      "XPOS=300\r\n"
      "yPos=250\r\n"
      "insertYear=1\r\n"
      "idEnding=0\r\ncapital=0\r\ncapitalFirst=0\r\ndayNum=0\r\nmonthNum=0\r\nyearNum=0\r\n"
      "clipboard=1\r\nbracketText=0\r\nbracketDate=0\r\ninsert=0\r\n"
      "insertDot=0\r\ninsertNull=0\r\nautoStart=0\r\nstayTop=0\r\n"
      "hotKeySelection=Ctrl+Alt+Shift+F10\r\nhotKeyClipboard=Ctrl+Alt+Shift+F11\r\n"
      "hotKeyRestore=Ctrl+Alt+Shift+F12\r\nautoPaste=0\r\n"
      "\r\n"
      "[Later]\r\n"
      "a=b\r\n";
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch(before)) << app.error();
  const RECT place = app.WindowRect();
  EXPECT_EQ(place.left, 300);
  EXPECT_EQ(place.top, 250);
  ASSERT_TRUE(app.Click(kDark));
  ASSERT_TRUE(app.Close());
  EXPECT_EQ(app.ReadSettings(), after);
  EXPECT_EQ(LeftoverFiles(app), L"");
}

// The place saved is the window's normal place, also while it is minimised.
TEST_F(WindowSettings, MinimisedWindowSavesItsNormalPlace) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch(IniWith({"xPos=310", "yPos=240"}))) << app.error();
  // The title bar's minimise button sends this command.
  PostMessageW(app.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(app.window()) || !app.WindowVisible(); }));
  ASSERT_TRUE(app.Close());
  EXPECT_EQ(app.SettingValue(L"Options", L"xPos"), L"310");
  EXPECT_EQ(app.SettingValue(L"Options", L"yPos"), L"240");
}

// A settings file that cannot be replaced: the user is told, once for the
// saves a change makes on its own and again on closing, the old content stays
// whole, nothing is left beside it, and the program still ends normally.
TEST_F(WindowSettings, UnwritableFileIsReported) {
  struct Row {
    const char* name;
    std::optional<std::string> ini;
    // Makes the file unwritable; returns a handle to close afterwards, if any.
    HANDLE (*block)(const AppDriver&);
  };
  const Row rows[] = {
      // A folder in the file's place (as root, a read-only file can still be
      // written), and one in the place under %APPDATA% the program turns to.
      {"folder of that name", std::nullopt,
       [](const AppDriver& app) -> HANDLE {
         CreateDirectoryW(app.ini_path().c_str(), nullptr);
         const std::wstring perUser = PerUserSettingsPath();
         CreateDirectoryW(perUser.substr(0, perUser.find_last_of(L'\\')).c_str(), nullptr);
         CreateDirectoryW(perUser.c_str(), nullptr);
         return nullptr;
       }},
      // Another program holds the file open and does not share its deletion.
      {"file held open", IniWith({"xPos=300", "yPos=250", "dark=0"}),
       [](const AppDriver& app) -> HANDLE {
         return CreateFileW(app.ini_path().c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AppDriver app(TesmiraExe());
    ASSERT_TRUE(app.Launch(row.ini)) << app.error();
    const HANDLE held = row.block(app);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(app.Click(kDark));

    // The save a moment after the change fails and says so; the next one
    // fails quietly.
    const std::optional<MessageBoxInfo> first = app.WaitForMessageBox();
    ASSERT_TRUE(first.has_value()) << "no message box after the change";
    EXPECT_EQ(first->text, L"Не могу сохранить настройки!");
    ASSERT_TRUE(app.PressOk(*first));
    ASSERT_TRUE(app.Click(kDark));
    PumpFor(milliseconds(2500));
    EXPECT_TRUE(app.NoMessageBox()) << "a second box for the background saves";

    PostMessageW(app.window(), WM_CLOSE, 0, 0);
    const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
    ASSERT_TRUE(box.has_value()) << "no message box";
    EXPECT_EQ(box->caption, kMainCaption);
    EXPECT_EQ(box->text, L"Не могу сохранить настройки!");
    ASSERT_TRUE(app.PressOk(*box));
    ASSERT_TRUE(app.WaitForExit());
    EXPECT_EQ(app.ExitCode(), 0u);
    if (held != nullptr) CloseHandle(held);

    if (row.ini) {
      EXPECT_EQ(app.ReadSettings(), row.ini);
    } else {
      EXPECT_NE(GetFileAttributesW(app.ini_path().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    }
    EXPECT_EQ(LeftoverFiles(app), L"") << "a temporary file was left behind";
  }
}

// A file's bytes; nullopt when it cannot be read.
std::optional<std::string> FileBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// A settings file beside the program that the program must not write: one
// it cannot read whole is said once, with where the settings go instead, and
// one with the read-only attribute is read and kept, quietly. Either way the
// settings of the run go to %APPDATA%, and closing reports nothing.
TEST_F(WindowSettings, FileBesideTheProgramItMustNotWriteIsKept) {
  struct Row {
    const char* name;
    std::string ini;
    bool readOnly;
    const wchar_t* told;  // the start's message up to the place named last
    const char* perUserHas;
  };
  const std::string mine = "; mine\r\n[Options]\r\ncapital=1\r\n";
  const Row rows[] = {
      {"a 1 MB file", mine + std::string(1000 * 1000, ';'), false,
       L" не удаётся прочитать (больше 64 КБ): настройки хранятся в ", "capital=0\r\n"},
      {"the read-only attribute", mine, true, nullptr, "capital=1\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RemovePerUserSettings();
    AppDriver app(TesmiraExe());
    if (row.readOnly) {
      app.set_prepare([](const AppDriver& a) {
        SetFileAttributesW(a.ini_path().c_str(), FILE_ATTRIBUTE_READONLY);
      });
    }
    ASSERT_TRUE(app.Launch(row.ini)) << app.error();
    if (row.told != nullptr) {
      const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
      ASSERT_TRUE(box.has_value()) << "no message box at start";
      EXPECT_EQ(box->text,
                L"Файл настроек " + app.ini_path() + row.told + PerUserSettingsPath() + L".");
      ASSERT_TRUE(app.PressOk(*box));
    }
    ASSERT_TRUE(app.Click(kDark));
    PumpFor(milliseconds(2000));
    EXPECT_TRUE(app.NoMessageBox());
    PostMessageW(app.window(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(app.WaitForExit());
    EXPECT_EQ(app.ExitCode(), 0u);
    SetFileAttributesW(app.ini_path().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(app.ReadSettings(), row.ini);
    const std::string perUser = FileBytes(PerUserSettingsPath()).value_or("(none)");
    EXPECT_NE(perUser.find("dark=1\r\n"), std::string::npos) << perUser;
    EXPECT_NE(perUser.find(row.perUserHas), std::string::npos) << perUser;
    EXPECT_EQ(LeftoverFiles(app), L"") << "a temporary file was left behind";
  }
}

}  // namespace
}  // namespace tesmira::e2e
