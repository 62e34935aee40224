// The setup, tesmira-<version>-setup.exe, run as a user or an administrator
// would: silently installed, started, installed over while the program runs,
// and uninstalled; and its first page as the user sees it. The setup to test
// is TESMIRA_SETUP (a Unix or Windows path); without it these tests skip.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/shell_support.h"
#include "tests/e2e/window_support.h"
#include "window/control_ids.h"

namespace tesmira::e2e {
namespace {

constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tesmira";

std::wstring SetupExe() {
  wchar_t value[MAX_PATH * 2] = {};
  const DWORD n = GetEnvironmentVariableW(L"TESMIRA_SETUP", value, MAX_PATH * 2);
  if (n == 0 || n >= MAX_PATH * 2) return {};
  return ToWindowsPath(value);
}

std::wstring KnownFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

std::wstring InstallFolder() { return KnownFolder(CSIDL_LOCAL_APPDATA) + L"\\Programs\\Tesmira"; }
std::wstring StartMenuShortcut() { return KnownFolder(CSIDL_PROGRAMS) + L"\\Tesmira.lnk"; }

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::wstring> UninstallString(const wchar_t* name) {
  wchar_t data[2048] = {};
  DWORD bytes = sizeof(data);
  if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, data, &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(data);
}

std::optional<DWORD> UninstallNumber(const wchar_t* name) {
  DWORD data = 0;
  DWORD bytes = sizeof(data);
  if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, name, RRF_RT_REG_DWORD, nullptr, &data,
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return data;
}

// Runs `command` and waits for it; the exit code, or nullopt when it could
// not start or did not end in time.
std::optional<DWORD> RunAndWait(std::wstring command, DWORD timeoutMs = 60000) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return std::nullopt;
  }
  CloseHandle(process.hThread);
  std::optional<DWORD> code;
  if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
    DWORD exit = 0;
    if (GetExitCodeProcess(process.hProcess, &exit)) code = exit;
  }
  CloseHandle(process.hProcess);
  return code;
}

bool WriteBytes(const std::wstring& path, std::string_view content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == content.size();
}

struct WindowSearch {
  DWORD pid;
  const wchar_t* className;
  HWND found;
};

BOOL CALLBACK FindWindowOfProcess(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if ((search->pid != 0 && owner != search->pid) || std::wstring_view(cls) != search->className ||
      !IsWindowVisible(hwnd)) {
    return TRUE;
  }
  search->found = hwnd;
  return FALSE;
}

HWND WaitForWindow(DWORD pid, const wchar_t* className) {
  WindowSearch search{pid, className, nullptr};
  WaitUntil([&search] {
    EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  });
  return search.found;
}

// A named callback: a lambda has the wrong calling convention on 32-bit Windows.
BOOL CALLBACK AddChildText(HWND child, LPARAM texts) {
  *reinterpret_cast<std::wstring*>(texts) += AppDriver::TextOf(child) + L"\n";
  return TRUE;
}

// Nothing of an earlier install or test: no folder, entry, logon entry or
// settings.
void RemoveEverything() {
  const std::wstring folder = InstallFolder();
  for (const wchar_t* name :
       {L"tesmira.exe", L"tesmira-cli.exe", L"guide-ru.txt", L"LICENSE.txt", L"uninstall.exe"}) {
    DeleteFileW((folder + L"\\" + name).c_str());
  }
  RemoveDirectoryW(folder.c_str());
  DeleteFileW(StartMenuShortcut().c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
  SetRunValue(std::nullopt);
  RemovePerUserSettings();
}

class Setup : public testing::Test {
 protected:
  void SetUp() override {
    if (SetupExe().empty()) GTEST_SKIP() << "TESMIRA_SETUP not given";
    RemoveEverything();
  }
  void TearDown() override {
    if (!SetupExe().empty()) RemoveEverything();
  }
};

TEST_F(Setup, SilentInstallRunUpgradeAndUninstall) {
  const std::wstring folder = InstallFolder();
  const std::wstring exe = folder + L"\\tesmira.exe";

  // Installed with the defaults, asked to start at logon.
  ASSERT_EQ(RunAndWait(L"\"" + SetupExe() + L"\" /S /AUTOSTART=1"), 0u);
  for (const wchar_t* name :
       {L"tesmira.exe", L"tesmira-cli.exe", L"guide-ru.txt", L"LICENSE.txt", L"uninstall.exe"}) {
    EXPECT_TRUE(Exists(folder + L"\\" + name)) << name;
  }
  EXPECT_TRUE(Exists(StartMenuShortcut()));
  EXPECT_EQ(UninstallString(L"DisplayName"), L"Tesmira");
  EXPECT_EQ(UninstallString(L"DisplayVersion"), L"1.03");
  EXPECT_EQ(UninstallString(L"Publisher"), L"Tesmira");
  EXPECT_EQ(UninstallString(L"InstallLocation"), folder);
  EXPECT_EQ(UninstallString(L"DisplayIcon"), exe + L",0");
  EXPECT_EQ(UninstallString(L"UninstallString"), L"\"" + folder + L"\\uninstall.exe\"");
  EXPECT_EQ(UninstallString(L"QuietUninstallString"), L"\"" + folder + L"\\uninstall.exe\" /S");
  EXPECT_EQ(UninstallNumber(L"NoModify"), 1u);
  EXPECT_EQ(UninstallNumber(L"NoRepair"), 1u);
  EXPECT_GT(UninstallNumber(L"EstimatedSize").value_or(0), 100u);  // in KB
  EXPECT_EQ(RunValue(), L"\"" + exe + L"\" -a");

  // The installed program starts, converts, and keeps its settings in the
  // profile, not in its folder.
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION program{};
  std::wstring command = L"\"" + exe + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             folder.c_str(), &startup, &program));
  CloseHandle(program.hThread);
  const HWND window = WaitForWindow(program.dwProcessId, L"TesmiraMainWindow");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(SetClipboardText(L"13.04.1999"));
  ASSERT_TRUE(PressHotKey(VK_F11));
  const HWND memo = GetDlgItem(window, kIdMemoText);
  EXPECT_TRUE(WaitUntil([memo] {
    return AppDriver::TextOf(memo) ==
           L"тринадцатое апреля тысяча девятьсот девяносто девятого года";
  })) << AppDriver::TextOf(memo);

  // A setup run over it while it runs: the program is closed (it saves), the
  // files are replaced, the user's settings stay as they were. The setup has
  // written the logon choice into the settings file.
  const std::optional<std::string> settings = ReadFileBytes(PerUserSettingsPath());
  ASSERT_TRUE(settings.has_value());
  std::string changed = *settings;
  changed += "; the user's own line\r\n";
  ASSERT_TRUE(WriteBytes(PerUserSettingsPath(), changed));
  ASSERT_EQ(RunAndWait(L"\"" + SetupExe() + L"\" /S"), 0u);
  EXPECT_EQ(WaitForSingleObject(program.hProcess, 10000), WAIT_OBJECT_0) << "still running";
  CloseHandle(program.hProcess);
  const std::optional<std::string> after = ReadFileBytes(PerUserSettingsPath());
  ASSERT_TRUE(after.has_value());
  EXPECT_NE(after->find("; the user's own line"), std::string::npos) << *after;
  EXPECT_NE(after->find("autoStart=1"), std::string::npos) << *after;
  EXPECT_NE(after->find("hotKeySelection="), std::string::npos) << "not saved by the program";
  EXPECT_FALSE(Exists(folder + L"\\tesmira.ini"));
  EXPECT_EQ(RunValue(), L"\"" + exe + L"\" -a") << "a silent setup keeps the logon entry";

  // The silent uninstaller (it runs on from a copy of itself) leaves the
  // settings and nothing else.
  ASSERT_TRUE(RunAndWait(L"\"" + folder + L"\\uninstall.exe\" /S").has_value());
  // Its copy removes the folder first and the shortcut and the entries after
  // it: the check waits for them all.
  EXPECT_TRUE(WaitUntil(
      [&folder] {
        return !Exists(folder) && !Exists(StartMenuShortcut()) &&
               !UninstallString(L"DisplayName").has_value() && !RunValue().has_value();
      },
      milliseconds(30000)));
  EXPECT_FALSE(Exists(folder));
  EXPECT_FALSE(Exists(StartMenuShortcut()));
  EXPECT_FALSE(UninstallString(L"DisplayName").has_value());
  EXPECT_FALSE(RunValue().has_value());
  EXPECT_TRUE(Exists(PerUserSettingsPath()));
}

// The interactive setup greets the user in Russian; its first page is kept
// as a picture in the test's artifacts.
TEST_F(Setup, FirstPageIsRussian) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION setup{};
  std::wstring command = L"\"" + SetupExe() + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &setup));
  CloseHandle(setup.hThread);
  const HWND page = WaitForWindow(setup.dwProcessId, L"#32770");
  ASSERT_NE(page, nullptr);
  PumpFor(milliseconds(500));
  SaveArtifactScreenshot(L"setup-first-page");
  EXPECT_EQ(AppDriver::TextOf(page), L"Установка Tesmira");
  std::wstring texts;
  EnumChildWindows(page, AddChildText, reinterpret_cast<LPARAM>(&texts));
  EXPECT_NE(texts.find(L"Далее"), std::wstring::npos) << "the buttons:\n" << texts;
  TerminateProcess(setup.hProcess, 1);
  WaitForSingleObject(setup.hProcess, 5000);
  CloseHandle(setup.hProcess);
  EXPECT_FALSE(Exists(InstallFolder()));
}

}  // namespace
}  // namespace tesmira::e2e
