// The hot-key dialog against the real program: opened from the window's
// system menu and with Ctrl+K, it shows the chords in force; OK registers the
// chords at once and writes them to the settings file, or names in its row a
// chord that cannot be had and changes nothing; «Нет» switches a key off,
// «По умолчанию» brings the defaults back, «Отмена» changes nothing, a chord
// with Win, which the field cannot hold, is kept, and on a monitor of another
// DPI the dialog lays itself out again for it.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/win/hot_key_dialog_win.h"
#include "tests/e2e/app_driver.h"
#include "tests/e2e/shell_support.h"
#include "tests/e2e/window_support.h"
#include "window/control_ids.h"

namespace tesmira::e2e {
namespace {

constexpr std::size_t kSelectionRow = 0;
constexpr std::size_t kClipboardRow = 1;
constexpr std::size_t kRestoreRow = 2;
constexpr BYTE kCtrlAltShift = HOTKEYF_CONTROL | HOTKEYF_ALT | HOTKEYF_SHIFT;
constexpr BYTE kCtrlShift = HOTKEYF_CONTROL | HOTKEYF_SHIFT;
constexpr std::wstring_view kWords1999 = L"тысяча девятьсот девяносто девятого года";

class HotKeyDialog : public testing::Test {
 protected:
  void SetUp() override {
    if (TesmiraExe().empty()) GTEST_SKIP() << "TESMIRA_EXE not given";
  }

  // The system menu's «Горячие клавиши…» sends this.
  static HWND OpenFromSystemMenu(const AppDriver& app) {
    PostMessageW(app.window(), WM_SYSCOMMAND, kSysCmdHotKeys, 0);
    return WaitForHotKeyDialog(app);
  }
  static bool Closed(const AppDriver& app) {
    return WaitUntil([&] { return HotKeyDialogOf(app.pid()) == nullptr; }) && app.Settle();
  }

  // The clipboard's hot key converts "1999" with `modifiers`+`key` pressed.
  // If another chord had converted it before, this press would read the
  // words and refuse them: so it also tells that nothing came before.
  static bool ConvertsTheClipboard(const AppDriver& app, std::vector<WORD> modifiers, WORD key) {
    return PressChord(std::move(modifiers), key) &&
           WaitUntil([] { return ClipboardText() == kWords1999; }) && app.Settle() &&
           app.NoMessageBox();
  }
};

TEST_F(HotKeyDialog, ANewChordConvertsAtOnceTheOldOneNoLongerAndItIsSaved) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  HWND dialog = OpenFromSystemMenu(app);
  ASSERT_NE(dialog, nullptr) << "no dialog from the system menu";
  SaveArtifactScreenshot(L"hot-key-dialog");

  // The rows in the table's order, each with its chord in force.
  struct Row {
    std::size_t row;
    std::wstring_view caption;
    WORD chord;
  };
  const Row rows[] = {
      {kSelectionRow, L"Преобразовать выделение", MAKEWORD(VK_F10, kCtrlAltShift)},
      {kClipboardRow, L"Преобразовать буфер обмена", MAKEWORD(VK_F11, kCtrlAltShift)},
      {kRestoreRow, L"Показать окно", MAKEWORD(VK_F12, kCtrlAltShift)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.row);
    EXPECT_EQ(AppDriver::TextOf(GetDlgItem(dialog, HotKeyCaptionId(row.row))), row.caption);
    EXPECT_EQ(HotKeyFieldValue(dialog, row.row), row.chord);
    EXPECT_EQ(HotKeyProblem(dialog, row.row), L"");
  }
  EXPECT_EQ(AppDriver::TextOf(GetDlgItem(dialog, HotKeyOffId(kClipboardRow))), L"Нет");
  EXPECT_EQ(AppDriver::TextOf(GetDlgItem(dialog, kIdHkDefaults)), L"По умолчанию");
  EXPECT_EQ(AppDriver::TextOf(GetDlgItem(dialog, IDOK)), L"OK");
  EXPECT_EQ(AppDriver::TextOf(GetDlgItem(dialog, IDCANCEL)), L"Отмена");
  EXPECT_FALSE(IsWindowEnabled(app.window())) << "the dialog is modal";

  ASSERT_TRUE(SetHotKeyField(dialog, kClipboardRow, MAKEWORD(VK_F9, kCtrlShift)));
  ASSERT_TRUE(PressDialogButton(app, dialog, IDOK));
  ASSERT_TRUE(Closed(app));
  EXPECT_TRUE(IsWindowEnabled(app.window()));
  EXPECT_EQ(app.SettingValue(L"Options", L"hotKeyClipboard"), L"Ctrl+Shift+F9")
      << "saved at once, before the window closes";
  EXPECT_EQ(app.SettingValue(L"Options", L"hotKeySelection"), L"Ctrl+Alt+Shift+F10");

  ASSERT_TRUE(SetClipboardText(L"1999"));
  ASSERT_TRUE(PressHotKey(VK_F11)) << "the old chord";
  EXPECT_TRUE(ConvertsTheClipboard(app, {VK_CONTROL, VK_SHIFT}, VK_F9))
      << "clipboard: " << testing::PrintToString(ClipboardText().value_or(L"<none>"));

  // The next dialog shows the new chord.
  dialog = OpenFromSystemMenu(app);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(HotKeyFieldValue(dialog, kClipboardRow), MAKEWORD(VK_F9, kCtrlShift));
  ASSERT_TRUE(PressDialogButton(app, dialog, IDCANCEL));
  ASSERT_TRUE(Closed(app));
  ASSERT_TRUE(app.Close());
  EXPECT_EQ(app.SettingValue(L"Options", L"hotKeyClipboard"), L"Ctrl+Shift+F9");
}

// A chord that cannot be had is named in its row, the dialog stays open and
// nothing changes: the keys in force go on working, the file keeps them.
TEST_F(HotKeyDialog, AChordThatCannotBeHadIsNamedAndNothingChanges) {
  // Another program holds Ctrl+Shift+F8.
  constexpr int kOtherProgramsKey = 1;
  ASSERT_TRUE(RegisterHotKey(nullptr, kOtherProgramsKey, MOD_CONTROL | MOD_SHIFT, VK_F8));
  struct Row {
    const char* name;
    std::size_t row;
    WORD chord;
    std::wstring_view problem;
  };
  const Row rows[] = {
      {"held by another program", kClipboardRow, MAKEWORD(VK_F8, kCtrlShift),
       L"занято другой программой"},
      {"the same as an earlier row", kClipboardRow, MAKEWORD(VK_F10, kCtrlAltShift),
       L"то же сочетание, что у «Преобразовать выделение»"},
      {"a letter alone", kRestoreRow, MAKEWORD('K', 0),
       L"одной этой клавишей нельзя: добавьте Ctrl, Alt или Win"},
  };
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch(IniWith({"hotKeyClipboard=Ctrl+Alt+Shift+F11"}))) << app.error();
  const std::optional<std::string> settings = app.ReadSettings();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HWND dialog = OpenFromSystemMenu(app);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(SetHotKeyField(dialog, row.row, row.chord));
    ASSERT_TRUE(PressDialogButton(app, dialog, IDOK));
    EXPECT_EQ(HotKeyDialogOf(app.pid()), dialog) << "the dialog stays open";
    for (std::size_t other = 0; other < kHotKeyRows.size(); ++other) {
      EXPECT_EQ(HotKeyProblem(dialog, other), other == row.row ? row.problem : L"") << other;
    }
    EXPECT_EQ(HotKeyFieldValue(dialog, row.row), row.chord) << "the field keeps what was pressed";
    ASSERT_TRUE(PressDialogButton(app, dialog, IDCANCEL));
    ASSERT_TRUE(Closed(app));
    EXPECT_EQ(app.ReadSettings(), settings);
    ASSERT_TRUE(SetClipboardText(L"1999"));
    EXPECT_TRUE(ConvertsTheClipboard(app, {VK_CONTROL, VK_MENU, VK_SHIFT}, VK_F11))
        << "the key in force still works";
  }
  UnregisterHotKey(nullptr, kOtherProgramsKey);
}

// «Нет» switches a key off, «По умолчанию» brings every default back,
// «Отмена» leaves what is in force.
TEST_F(HotKeyDialog, OffDefaultsAndCancel) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch(IniWith({"hotKeyRestore=Ctrl+Shift+F7"}))) << app.error();
  struct Row {
    const char* name;
    int button;                   // pressed before the dialog ends
    int ends;                     // IDOK or IDCANCEL
    WORD field;                   // the clipboard row's field after the button
    const wchar_t* clipboardKey;  // the file's hotKeyClipboard after it
    const wchar_t* restoreKey;    // and its hotKeyRestore
  };
  const Row rows[] = {
      {"«Нет»", HotKeyOffId(kClipboardRow), IDOK, 0, L"", L"Ctrl+Shift+F7"},
      {"«Нет», then «Отмена»", HotKeyOffId(kRestoreRow), IDCANCEL, 0, L"", L"Ctrl+Shift+F7"},
      {"«По умолчанию», then «Отмена»", kIdHkDefaults, IDCANCEL, MAKEWORD(VK_F11, kCtrlAltShift),
       L"", L"Ctrl+Shift+F7"},
      {"«По умолчанию»", kIdHkDefaults, IDOK, MAKEWORD(VK_F11, kCtrlAltShift),
       L"Ctrl+Alt+Shift+F11", L"Ctrl+Alt+Shift+F12"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HWND dialog = OpenFromSystemMenu(app);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(PressDialogButton(app, dialog, row.button));
    EXPECT_EQ(HotKeyFieldValue(dialog, kClipboardRow), row.field);
    ASSERT_TRUE(PressDialogButton(app, dialog, row.ends));
    ASSERT_TRUE(Closed(app));
    if (row.ends == IDOK) {
      EXPECT_EQ(app.SettingValue(L"Options", L"hotKeyClipboard"), row.clipboardKey);
      EXPECT_EQ(app.SettingValue(L"Options", L"hotKeyRestore"), row.restoreKey);
    }
  }
  ASSERT_TRUE(SetClipboardText(L"1999"));
  EXPECT_TRUE(ConvertsTheClipboard(app, {VK_CONTROL, VK_MENU, VK_SHIFT}, VK_F11))
      << "the default is in force again";
  ASSERT_TRUE(app.Close());
  EXPECT_EQ(app.SettingValue(L"Options", L"hotKeyClipboard"), L"Ctrl+Alt+Shift+F11");
  EXPECT_EQ(app.SettingValue(L"Options", L"hotKeyRestore"), L"Ctrl+Alt+Shift+F12");
}

// Ctrl+K in the window opens it; Tab goes through its controls, Esc is
// «Отмена», Enter is OK. The date field gets no character of Ctrl+K.
TEST_F(HotKeyDialog, CtrlKAndTheKeyboardAlone) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(app.ReplaceText(kIdEditInput, L"13.04"));

  ASSERT_TRUE(app.PressKey('K', {VK_CONTROL}));
  HWND dialog = WaitForHotKeyDialog(app);
  ASSERT_NE(dialog, nullptr) << "no dialog from Ctrl+K";
  EXPECT_EQ(app.Text(kIdEditInput), L"13.04");
  const int order[] = {HotKeyFieldId(0), HotKeyOffId(0),  HotKeyFieldId(1), HotKeyOffId(1),
                       HotKeyFieldId(2), HotKeyOffId(2),  kIdHkDefaults,    IDOK,
                       IDCANCEL,         HotKeyFieldId(0)};
  for (const int id : order) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(dialog) == GetDlgItem(dialog, id); }));
    ASSERT_TRUE(app.PressKey(VK_TAB));
  }
  ASSERT_TRUE(app.PressKey(VK_ESCAPE));
  ASSERT_TRUE(Closed(app)) << "Esc";
  EXPECT_FALSE(app.ReadSettings().has_value()) << "«Отмена» saves nothing";

  ASSERT_TRUE(app.Focus(kIdEditInput));
  ASSERT_TRUE(app.PressKey('K', {VK_CONTROL}));
  dialog = WaitForHotKeyDialog(app);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(dialog) == GetDlgItem(dialog, HotKeyFieldId(0)); }));
  ASSERT_TRUE(app.PressKey(VK_RETURN));
  ASSERT_TRUE(Closed(app)) << "Enter";
  EXPECT_EQ(app.SettingValue(L"Options", L"hotKeyClipboard"), L"Ctrl+Alt+Shift+F11")
      << "OK saves the chords";
  EXPECT_EQ(app.Text(kIdEditInput), L"13.04");
  ASSERT_TRUE(app.Focus(kIdEditInput));
  ASSERT_TRUE(app.TypeText(L"k"));
  EXPECT_TRUE(WaitUntil([&] { return app.Text(kIdEditInput) == L"13.04k"; })) << "K alone types";
  EXPECT_EQ(HotKeyDialogOf(app.pid()), nullptr);
}

// The field cannot hold Win: such a chord from the settings file is painted
// as text in an empty field and stays through OK, until another is pressed.
TEST_F(HotKeyDialog, AWinChordShowsAsTextAndStaysThroughOk) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch(IniWith({"hotKeyRestore=Win+Shift+F12"}))) << app.error();
  HWND dialog = OpenFromSystemMenu(app);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(HotKeyFieldValue(dialog, kRestoreRow), 0) << "the field holds no Win";
  SaveArtifactScreenshot(L"hot-key-dialog-win-chord");
  ASSERT_TRUE(PressDialogButton(app, dialog, IDOK));
  ASSERT_TRUE(Closed(app));
  EXPECT_EQ(app.SettingValue(L"Options", L"hotKeyRestore"), L"Shift+Win+F12")
      << "the same chord, as the program writes it";

  // The user's keys, pressed in the field.
  dialog = OpenFromSystemMenu(app);
  ASSERT_NE(dialog, nullptr);
  for (int tab = 0; tab < 4; ++tab) ASSERT_TRUE(app.PressKey(VK_TAB));
  ASSERT_TRUE(
      WaitUntil([&] { return FocusOf(dialog) == GetDlgItem(dialog, HotKeyFieldId(kRestoreRow)); }));
  ASSERT_TRUE(PressChord({VK_CONTROL, VK_SHIFT}, VK_F6));
  EXPECT_TRUE(WaitUntil(
      [&] { return HotKeyFieldValue(dialog, kRestoreRow) == MAKEWORD(VK_F6, kCtrlShift); }));
  ASSERT_TRUE(PressDialogButton(app, dialog, IDOK));
  ASSERT_TRUE(Closed(app));
  EXPECT_EQ(app.SettingValue(L"Options", L"hotKeyRestore"), L"Ctrl+Shift+F6")
      << "a chord pressed in the row takes its place";
}

// While the dialog is open the keys in force let go of their chords: one
// pressed into another row goes into the field, converts nothing, and two
// keys can swap their chords.
TEST_F(HotKeyDialog, AChordInForceCanBePressedIntoAnotherRow) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(SetClipboardText(L"1999"));
  HWND dialog = OpenFromSystemMenu(app);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitUntil(
      [&] { return FocusOf(dialog) == GetDlgItem(dialog, HotKeyFieldId(kSelectionRow)); }));
  ASSERT_TRUE(PressHotKey(VK_F11));
  EXPECT_TRUE(WaitUntil(
      [&] { return HotKeyFieldValue(dialog, kSelectionRow) == MAKEWORD(VK_F11, kCtrlAltShift); }));
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(ClipboardText(), L"1999") << "the clipboard's key fired";
  ASSERT_TRUE(SetHotKeyField(dialog, kClipboardRow, MAKEWORD(VK_F10, kCtrlAltShift)));
  ASSERT_TRUE(PressDialogButton(app, dialog, IDOK));
  ASSERT_TRUE(Closed(app));
  EXPECT_EQ(app.SettingValue(L"Options", L"hotKeySelection"), L"Ctrl+Alt+Shift+F11");
  EXPECT_EQ(app.SettingValue(L"Options", L"hotKeyClipboard"), L"Ctrl+Alt+Shift+F10");
  EXPECT_TRUE(ConvertsTheClipboard(app, {VK_CONTROL, VK_MENU, VK_SHIFT}, VK_F10));
  ASSERT_TRUE(app.Close());
}

// Moved to monitors of other DPIs in turn, the dialog lays every control out
// from its table at each one, its client area the table's size, its text in
// a font of that DPI; afterwards it works as before.
TEST_F(HotKeyDialog, FollowsTheMonitorsDpi) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  HWND dialog = OpenFromSystemMenu(app);
  ASSERT_NE(dialog, nullptr);
  HWND caption = GetDlgItem(dialog, HotKeyCaptionId(kSelectionRow));
  UINT dpi = GetDpiForWindow(dialog);  // the owner's: the system's
  for (const UINT to : {144u, 96u, 192u, 120u}) {
    SCOPED_TRACE(std::to_string(dpi) + " -> " + std::to_string(to));
    ASSERT_TRUE(SendDpiChanged(app.process(), dialog, dpi, to));
    dpi = to;
    for (const HotKeyDialogControl& control : kHotKeyDialogControls) {
      const RECT place = PlaceInParent(GetDlgItem(dialog, control.id));
      EXPECT_TRUE(NearlyEqual(place, ScaledPlace(control.place, dpi)))
          << "control " << control.id << " at " << Describe(place) << ", not "
          << Describe(ScaledPlace(control.place, dpi));
    }
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_TRUE(
        NearlyEqual(client, ScaledPlace({0, 0, kHotKeyDialogWidth96, kHotKeyDialogHeight96}, dpi)))
        << "client area " << Describe(client);
    // The caption's text as tall as in the window's font at the new DPI.
    const int expected = InkHeightInFont(caption, dpi);
    int shown = 0;
    EXPECT_TRUE(WaitUntil([&] { return std::abs((shown = InkHeight(caption)) - expected) <= 1; }))
        << "the caption's text is " << shown << " rows tall, not " << expected;
  }

  ASSERT_TRUE(app.PressKey(VK_TAB));
  ASSERT_TRUE(app.PressKey(VK_TAB));
  ASSERT_TRUE(WaitUntil(
      [&] { return FocusOf(dialog) == GetDlgItem(dialog, HotKeyFieldId(kClipboardRow)); }));
  ASSERT_TRUE(PressChord({VK_CONTROL, VK_SHIFT}, VK_F9));
  EXPECT_TRUE(WaitUntil(
      [&] { return HotKeyFieldValue(dialog, kClipboardRow) == MAKEWORD(VK_F9, kCtrlShift); }));
  ASSERT_TRUE(PressDialogButton(app, dialog, IDOK));
  ASSERT_TRUE(Closed(app));
  ASSERT_TRUE(SetClipboardText(L"1999"));
  EXPECT_TRUE(ConvertsTheClipboard(app, {VK_CONTROL, VK_SHIFT}, VK_F9));
  ASSERT_TRUE(app.Close());
}

}  // namespace
}  // namespace tesmira::e2e
