// Entry of the end-to-end test program. Besides GoogleTest's own flags it takes
//   --tesmira-exe=PATH   the program under test (or TESMIRA_EXE)
//   --fixture-exe=PATH   the harness's stand-in program (or TESMIRA_E2E_FIXTURE;
//                        default: tesmira-e2e-fixture.exe beside this program)
// With TESMIRA_E2E_ARTIFACTS set, the screen is saved there at a test's first failure.
#include <windows.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/shell_support.h"

namespace {

// Takes the picture when the failure happens, while the program's window still
// exists (the test's driver ends the program before the test is over).
class ScreenshotOnFailure : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { taken_ = false; }
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (!result.failed() || taken_) return;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) return;
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    taken_ = tesmira::e2e::SaveArtifactScreenshot(std::wstring(name.begin(), name.end()));
  }

 private:
  bool taken_ = false;
};

// Every test starts without settings under %APPDATA% and leaves none behind.
class PerUserSettingsCleaner : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { tesmira::e2e::RemovePerUserSettings(); }
  void OnTestEnd(const testing::TestInfo&) override { tesmira::e2e::RemovePerUserSettings(); }
};

std::wstring Directory(const wchar_t* path) {
  const std::wstring full = path;
  const size_t slash = full.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && tesmira::e2e::kConsoleChildFlag == argv[1]) {
    // A command that has printed a date at the console's top left and runs on.
    DWORD written = 0;
    WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), L"13.04.1999", 10, &written, nullptr);
    Sleep(60000);
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view arg = argv[i];
    if (arg.starts_with(L"--tesmira-exe=")) {
      tesmira::e2e::SetTesmiraExe(std::wstring(arg.substr(14)));
    } else if (arg.starts_with(L"--fixture-exe=")) {
      tesmira::e2e::SetFixtureExe(std::wstring(arg.substr(14)));
    }
  }
  if (tesmira::e2e::FixtureExe().empty()) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    tesmira::e2e::SetFixtureExe(Directory(self) + L"tesmira-e2e-fixture.exe");
  }
  testing::UnitTest::GetInstance()->listeners().Append(new ScreenshotOnFailure);
  testing::UnitTest::GetInstance()->listeners().Append(new PerUserSettingsCleaner);
  return RUN_ALL_TESTS();
}
