// The desktop portal's side of the Wayland hot keys that needs no desktop:
// the chords offered to it and the text that tells the user what was bound.
// The binding itself runs against a real KWin (tests/wayland/e2e).
#include "shell/hotkeys_wayland.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <optional>
#include <string>

#include "app/linux/said_once.h"

namespace tesmira {
namespace {

TEST(PortalTrigger, SettingsChordsAsTheDesktopReadsThem) {
  const struct {
    const char* chord;
    const char* trigger;
  } rows[] = {
      {"Ctrl+Alt+Shift+D", "CTRL+ALT+SHIFT+D"},
      {"Win+F10", "LOGO+F10"},
      {"Ctrl+Shift+F10", "CTRL+SHIFT+F10"},
      {"Alt+PageUp", "ALT+Page_Up"},
      {"Ctrl+Space", "CTRL+space"},
      {"Ctrl+Alt+7", "CTRL+ALT+7"},
      // Console switches on Wayland desktops: Win instead of Ctrl+Alt.
      {"Ctrl+Alt+Shift+F10", "SHIFT+LOGO+F10"},
      {"Ctrl+Alt+F1", "LOGO+F1"},
      {"Ctrl+Alt+Win+F12", "LOGO+F12"},
      // Beyond the console keys they reach programs.
      {"Ctrl+Alt+F13", "CTRL+ALT+F13"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.chord);
    const ParsedChord parsed = ParseKeyChord(row.chord);
    ASSERT_TRUE(parsed.chord);
    EXPECT_EQ(PortalTrigger(*parsed.chord), row.trigger);
  }
}

TEST(PortalReport, SaysWhichKeysWorkAndWhichAreMissing) {
  const std::string some = PortalReport({
      {HotKey::ConvertSelection, "Ctrl+Alt+Shift+D", false},
      {HotKey::ConvertClipboard, "", true},
      {HotKey::Restore, "Meta+R", false},
  });
  EXPECT_NE(some.find("Работают:\nCtrl+Alt+Shift+D — Дата прописью из выделенного текста\n"
                      "Meta+R — Показать окно Tesmira\n"
                      "не назначена: Дата прописью из буфера обмена\n"),
            std::string::npos)
      << some;
  // One was asked for with Win in place of the settings' Ctrl+Alt: it says why.
  EXPECT_NE(some.find("Ctrl+Alt+F1…F12"), std::string::npos) << some;

  const std::string none = PortalReport({
      {HotKey::ConvertSelection, "", false},
      {HotKey::ConvertClipboard, "", false},
  });
  EXPECT_NE(none.find("не назначил ни одной"), std::string::npos) << none;
  EXPECT_NE(none.find("tesmira --trigger selection"), std::string::npos) << none;
  EXPECT_EQ(none.find("Ctrl+Alt+F1…F12"), std::string::npos) << none;
}

// Before the desktop has given the program a session (or with no portal at
// all) the hot-key dialog shows no keys and the commands to bind instead.
TEST(PortalHotKeys, WithoutASessionTheDialogNamesTheCommands) {
  PortalHotKeys keys(nullptr, nullptr);
  ASSERT_TRUE(keys.Register(HotKey::ConvertSelection, {kCtrl | kShift, FunctionKey(9)}));
  keys.Unregister(HotKey::ConvertSelection);
  const std::optional<DesktopHotKeys> desktop = keys.DesktopBound();
  ASSERT_TRUE(desktop);
  EXPECT_TRUE(desktop->bound.empty());
  for (const char* command : {"tesmira --trigger selection", "tesmira --trigger clipboard",
                              "tesmira --trigger restore"}) {
    EXPECT_NE(desktop->whereToChange.find(command), std::string::npos) << desktop->whereToChange;
  }
}

TEST(SaidOnce, EachTextOnceAcrossRunsAndAChangedTextAgain) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("said-once-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    SaidOnce said(dir / "said");
    EXPECT_TRUE(said.First("keys: Ctrl+Alt+Shift+D"));
    EXPECT_FALSE(said.First("keys: Ctrl+Alt+Shift+D"));
    EXPECT_TRUE(said.First("no data control"));
  }
  SaidOnce nextRun(dir / "said");
  EXPECT_FALSE(nextRun.First("keys: Ctrl+Alt+Shift+D"));
  EXPECT_FALSE(nextRun.First("no data control"));
  EXPECT_TRUE(nextRun.First("keys: Meta+D"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tesmira
