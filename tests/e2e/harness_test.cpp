// The harness's self-test: drives tesmira-e2e-fixture.exe, a stand-in with a few
// of the real window's controls, through every kind of step the tests of the
// real program take.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/app_driver.h"
#include "window/control_ids.h"
#include "window/option_table.h"

namespace tesmira::e2e {
namespace {

class HarnessTest : public testing::Test {
 protected:
  void SetUp() override {
    if (FixtureExe().empty()) GTEST_SKIP() << "no fixture program";
  }
};

TEST_F(HarnessTest, StartsFromTheSettingsFileAndSavesItOnClose) {
  struct Row {
    const char* name;
    std::optional<std::string> ini;
    std::wstring input;
  };
  const Row rows[] = {
      // No settings file yet: the program starts with defaults.
      {"no file", std::nullopt, L""},
      // A file seeded before the start is read from beside the copied executable.
      {"seeded", "[Options]\r\ninput=13.04.1999\r\n", L"13.04.1999"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AppDriver app(FixtureExe());
    ASSERT_TRUE(app.Launch(row.ini)) << app.error();
    EXPECT_TRUE(app.WindowVisible());
    EXPECT_EQ(app.Caption(), kMainCaption);
    EXPECT_EQ(app.Text(kIdEditInput), row.input);
    EXPECT_TRUE(app.IsChecked(OptionBox(&OptionSet::clipboard)));
    EXPECT_EQ(app.ComboText(kIdCmbDay), L"13");
    EXPECT_TRUE(app.IsEnabled(kIdButtonConvert));
    EXPECT_EQ(app.CheckState(OptionBox(&WindowOptions::dark)), -1)
        << "the fixture has no such control";
    EXPECT_EQ(app.ReadSettings().has_value(), row.ini.has_value());

    ASSERT_TRUE(app.Close());
    EXPECT_EQ(app.ExitCode(), 0u);
    EXPECT_EQ(app.SettingValue(L"Options", L"closed"), L"1");
    EXPECT_EQ(app.SettingValue(L"Options", L"input"), row.input);
    EXPECT_EQ(app.SettingValue(L"Options", L"missing"), std::nullopt);
  }
}

TEST_F(HarnessTest, TypesIntoTheFocusedFieldAndReadsTheClipboard) {
  AppDriver app(FixtureExe());
  ASSERT_TRUE(app.Launch("[Options]\r\ninput=old\r\n")) << app.error();
  ASSERT_TRUE(SetClipboardText(L"до"));
  ASSERT_EQ(ClipboardText(), L"до");

  ASSERT_TRUE(app.ReplaceText(kIdEditInput, L"13 апреля 1999"));
  ASSERT_TRUE(app.PressKey(VK_RETURN));
  EXPECT_TRUE(WaitUntil([&] { return app.Text(kIdMemoText) == L"13 апреля 1999"; }))
      << "result box: " << app.Text(kIdMemoText);
  EXPECT_EQ(ClipboardText(), L"13 апреля 1999");
  EXPECT_TRUE(app.NoMessageBox());
}

TEST_F(HarnessTest, MouseClickTogglesACheckBox) {
  AppDriver app(FixtureExe());
  ASSERT_TRUE(app.Launch("[Options]\r\ninput=1999\r\n")) << app.error();
  ASSERT_TRUE(SetClipboardText(L"before"));

  ASSERT_TRUE(app.Click(OptionBox(&OptionSet::clipboard)));
  EXPECT_TRUE(WaitUntil([&] { return !app.IsChecked(OptionBox(&OptionSet::clipboard)); }));
  ASSERT_TRUE(app.Click(kIdButtonConvert));
  EXPECT_TRUE(WaitUntil([&] { return app.Text(kIdMemoText) == L"1999"; }));
  EXPECT_EQ(ClipboardText(), L"before") << "the unticked box keeps the clipboard";
}

TEST_F(HarnessTest, ReadsAndAnswersAMessageBox) {
  AppDriver app(FixtureExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(app.NoMessageBox());

  ASSERT_TRUE(app.Click(kIdButtonConvert));
  const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->caption, kMainCaption);
  EXPECT_EQ(box->text, L"Введите дату");
  SaveArtifactScreenshot(L"fixture-message-box");
  ASSERT_TRUE(app.PressOk(*box));
  EXPECT_TRUE(app.NoMessageBox());
  EXPECT_TRUE(app.running());
  EXPECT_TRUE(app.Close());
}

TEST_F(HarnessTest, KillsAProgramThatIsStillRunning) {
  std::wstring folder;
  {
    AppDriver app(FixtureExe());
    ASSERT_TRUE(app.Launch()) << app.error();
    folder = app.folder();
  }
  // The driver ended the program and removed its folder.
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << folder;
}

// The harness against the real program: it finds the window and its controls
// and the program ends cleanly when its window is closed.
TEST(HarnessOnTesmira, FindsTheWindowAndClosesIt) {
  if (TesmiraExe().empty()) GTEST_SKIP() << "TESMIRA_EXE not given";
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  EXPECT_EQ(app.Caption(), kMainCaption);
  for (int id :
       {kIdEditInput, kIdButtonConvert, kIdCmbDay, OptionBox(&OptionSet::clipboard), kIdMemoText}) {
    EXPECT_NE(app.Control(id), nullptr) << "control " << id;
  }
  EXPECT_TRUE(app.NoMessageBox());
  SaveArtifactScreenshot(L"tesmira-started");
  ASSERT_TRUE(app.Close());
  EXPECT_EQ(app.ExitCode(), 0u);
}

}  // namespace
}  // namespace tesmira::e2e
