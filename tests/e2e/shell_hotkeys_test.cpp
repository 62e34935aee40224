// The global hot keys against the real program: Ctrl+Alt+Shift+F10 copies the
// selection of another program (by WM_COPY or by the copy keystroke) and
// converts it, F11 converts the clipboard (also one another program keeps
// open for a moment), a key already taken is reported, and a held key
// converts once.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/shell_support.h"
#include "tests/e2e/window_support.h"
#include "window/control_ids.h"

namespace tesmira::e2e {
namespace {

constexpr std::wstring_view kSentinel = L"до нажатия";

class ShellHotKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    if (TesmiraExe().empty()) GTEST_SKIP() << "TESMIRA_EXE not given";
  }
};

TEST_F(ShellHotKeysTest, F10CopiesTheSelectionUnderThePointerAndConvertsIt) {
  struct Row {
    const char* name;
    HWND (OtherProgram::*control)() const;
    std::wstring_view words;    // expected on the clipboard; empty: unchanged
    std::wstring_view message;  // expected message box; empty: none
  };
  const Row rows[] = {
      // An edit control answers WM_COPY.
      {"edit control, WM_COPY", &OtherProgram::selected, kWords13041999, L""},
      // A control that ignores WM_COPY copies on the keystroke.
      {"keystroke copy", &OtherProgram::copier, kWords13041999, L""},
      // Nothing selected: nothing new on the clipboard, nothing converted.
      {"nothing selected", &OtherProgram::unselected, L"", L"Не удалось скопировать выделение!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AppDriver app(TesmiraExe());
    ASSERT_TRUE(app.Launch()) << app.error();
    const std::wstring inputBefore = app.Text(kIdEditInput);
    OtherProgram other;
    ASSERT_TRUE(SetClipboardText(kSentinel));
    const DWORD sequenceBefore = GetClipboardSequenceNumber();
    ASSERT_TRUE(other.Activate((other.*row.control)()));

    ASSERT_TRUE(PressHotKey(VK_F10));
    if (row.message.empty()) {
      EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == row.words; }))
          << "clipboard: " << testing::PrintToString(ClipboardText().value_or(L"<none>"));
      EXPECT_EQ(app.Text(kIdEditInput), L"13.04.1999");
      EXPECT_EQ(app.Text(kIdMemoText), row.words);
      EXPECT_TRUE(app.NoMessageBox());
    } else {
      const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
      ASSERT_TRUE(box.has_value());
      EXPECT_EQ(Trimmed(box->text), row.message);
      ASSERT_TRUE(app.PressOk(*box));
      EXPECT_EQ(ClipboardText(), kSentinel);
      EXPECT_EQ(GetClipboardSequenceNumber(), sequenceBefore) << "the clipboard was touched";
      EXPECT_EQ(app.Text(kIdEditInput), inputBefore);
    }
  }
}

// A date as it stands in a contract, selected in another program: the field
// shows it as selected, the words are those of the date.
TEST_F(ShellHotKeysTest, F10ReadsADateAsAContractWritesIt) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  OtherProgram other;
  const std::wstring contract = L"«13» апреля 1999 г.";
  SendMessageW(other.selected(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(contract.c_str()));
  SendMessageW(other.selected(), EM_SETSEL, 0, -1);
  ASSERT_TRUE(SetClipboardText(kSentinel));
  ASSERT_TRUE(other.Activate(other.selected()));
  ASSERT_TRUE(PressHotKey(VK_F10));
  EXPECT_TRUE(WaitUntil([] { return ClipboardText() == kWords13041999; }))
      << "clipboard: " << testing::PrintToString(ClipboardText().value_or(L"<none>"));
  EXPECT_EQ(app.Text(kIdEditInput), contract);
  EXPECT_EQ(app.Text(kIdMemoText), kWords13041999);
  EXPECT_TRUE(app.NoMessageBox());
}

TEST_F(ShellHotKeysTest, F11ConvertsTheClipboard) {
  struct Row {
    std::wstring_view clipboard;
    std::wstring_view words;  // expected result; empty: a message instead
    std::wstring_view message;
  };
  const Row rows[] = {
      // A bare year.
      {L"1999", L"тысяча девятьсот девяносто девятого года", L""},
      // A piece that is no number.
      {L"abcd", L"", L"В буфере текст!"},
      // No separator: the validation report.
      {L"abc", L"", L"Неправильный формат даты!"},
  };
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(row.clipboard)));
    ASSERT_TRUE(SetClipboardText(row.clipboard));
    ASSERT_TRUE(PressHotKey(VK_F11));
    if (row.message.empty()) {
      EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == row.words; }))
          << "clipboard: " << testing::PrintToString(ClipboardText().value_or(L"<none>"));
      EXPECT_EQ(app.Text(kIdMemoText), row.words);
    } else {
      const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
      ASSERT_TRUE(box.has_value());
      EXPECT_EQ(Trimmed(box->text), row.message);
      ASSERT_TRUE(app.PressOk(*box));
      EXPECT_EQ(ClipboardText(), row.clipboard) << "a failed conversion keeps the clipboard";
    }
    EXPECT_EQ(app.Text(kIdEditInput), row.clipboard);
  }
}

// A whole document on the clipboard (50 MB of «1  2  3 ») is refused as
// text at once: only its beginning is looked at, and it never goes into the
// input field.
TEST_F(ShellHotKeysTest, F11RefusesAWholeDocumentAtOnce) {
  std::wstring document;
  document.reserve(25u << 20);
  while (document.size() < (25u << 20)) document += L"1  2  3 ";
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  const std::wstring inputBefore = app.Text(kIdEditInput);
  ASSERT_TRUE(SetClipboardText(document));
  ASSERT_TRUE(PressHotKey(VK_F11));
  const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(Trimmed(box->text), L"В буфере текст!");
  ASSERT_TRUE(app.PressOk(*box));
  EXPECT_EQ(app.Text(kIdEditInput), inputBefore);
  ASSERT_TRUE(app.Close());
}

// Another program has the clipboard open when the key comes, and empties it:
// EmptyClipboard tells the clipboard's owner, the program's window (its words
// are there), and waits for the answer. The program answers while it waits
// to open the clipboard, and then converts what the other program put there.
TEST_F(ShellHotKeysTest, F11WaitsForAProgramThatEmptiesTheClipboardMeanwhile) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  ASSERT_TRUE(SetClipboardText(L"1999"));
  ASSERT_TRUE(PressHotKey(VK_F11));
  ASSERT_TRUE(
      WaitUntil([] { return ClipboardText() == L"тысяча девятьсот девяносто девятого года"; }));
  DWORD ownerProcess = 0;
  GetWindowThreadProcessId(GetClipboardOwner(), &ownerProcess);
  ASSERT_EQ(ownerProcess, app.pid()) << "the program's window does not own the clipboard";

  ASSERT_TRUE(OpenClipboardRetrying());
  const bool pressed = PressHotKey(VK_F11);
  PumpFor(milliseconds(200));  // the key arrives while the clipboard is open
  const bool put = EmptyClipboard() != 0 && PutTextOnOpenClipboard(L"13.04.1999");
  CloseClipboard();
  ASSERT_TRUE(pressed);
  ASSERT_TRUE(put);
  EXPECT_TRUE(WaitUntil([] { return ClipboardText() == kWords13041999; }))
      << "clipboard: " << testing::PrintToString(ClipboardText().value_or(L"<none>"));
  EXPECT_EQ(app.Text(kIdMemoText), kWords13041999);
  EXPECT_TRUE(app.NoMessageBox());
}

// Hot keys of the user's choosing, from the settings file: another chord
// converts and the old one does nothing; an empty value leaves the key to
// other programs; a value that names no chord gets the default and a word.
TEST_F(ShellHotKeysTest, ChordsFromTheSettingsFile) {
  {
    AppDriver app(TesmiraExe());
    ASSERT_TRUE(app.Launch(IniWith({"hotKeySelection=", "hotKeyClipboard=Ctrl+Alt+F9"})))
        << app.error();
    EXPECT_TRUE(app.NoMessageBox());
    ASSERT_TRUE(SetClipboardText(L"13.04.1999"));
    ASSERT_TRUE(PressChord({VK_CONTROL, VK_MENU}, VK_F9));
    EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == kWords13041999; }))
        << "clipboard: " << testing::PrintToString(ClipboardText().value_or(L"<none>"));

    ASSERT_TRUE(SetClipboardText(L"1999"));
    ASSERT_TRUE(PressHotKey(VK_F11));
    PumpFor(milliseconds(700));
    EXPECT_EQ(ClipboardText(), L"1999") << "the old chord still converts";

    // Ctrl+Alt+Shift+F10 is free for another program.
    EXPECT_TRUE(RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F10));
    UnregisterHotKey(nullptr, 1);
    ASSERT_TRUE(app.Close());
    EXPECT_EQ(app.SettingValue(L"Options", L"hotKeyClipboard"), L"Ctrl+Alt+F9");
    EXPECT_EQ(app.SettingValue(L"Options", L"hotKeySelection"), L"");
  }
  {
    AppDriver app(TesmiraExe());
    ASSERT_TRUE(app.Launch(IniWith({"hotKeyRestore=Ctrl+Alt+Shift+F13+Q"}))) << app.error();
    const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(Trimmed(box->text),
              L"Не понимаю сочетание клавиш «Ctrl+Alt+Shift+F13+Q» в hotKeyRestore, использую "
              L"Ctrl+Alt+Shift+F12");
    ASSERT_TRUE(app.PressOk(*box));
    PostMessageW(app.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([&] { return !app.WindowVisible(); }));
    ASSERT_TRUE(PressHotKey(VK_F12));
    EXPECT_TRUE(WaitUntil([&] { return app.WindowVisible(); })) << "the default chord restores";
    ASSERT_TRUE(app.Close());
  }
}

TEST_F(ShellHotKeysTest, HeldKeysConvertOnce) {
  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  // Every conversion of «abcd» shows one message box.
  ASSERT_TRUE(SetClipboardText(L"abcd"));
  ASSERT_TRUE(PressHotKey(VK_F11, /*downs=*/6));
  int boxes = 0;
  while (const std::optional<MessageBoxInfo> box = app.WaitForMessageBox(milliseconds(1500))) {
    EXPECT_EQ(box->text, L"В буфере текст!");
    ASSERT_TRUE(app.PressOk(*box));
    ++boxes;
    if (boxes > 6) break;
  }
  EXPECT_EQ(boxes, 1);
}

int hotKeysHere = 0;

LRESULT CALLBACK HotKeyHolderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HOTKEY) ++hotKeysHere;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(ShellHotKeysTest, AKeyTakenBeforeStartIsReportedOnceAndTheOthersWork) {
  // The test program holds Ctrl+Alt+Shift+F11 for a window of its own.
  WNDCLASSW holderClass{};
  holderClass.lpfnWndProc = HotKeyHolderProc;
  holderClass.hInstance = GetModuleHandleW(nullptr);
  holderClass.lpszClassName = L"TesmiraE2EHotKeyHolder";
  RegisterClassW(&holderClass);
  HWND holder = CreateWindowExW(0, holderClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, holderClass.hInstance, nullptr);
  ASSERT_NE(holder, nullptr);
  struct Release {
    HWND holder;
    ~Release() { DestroyWindow(holder); }
  } release{holder};
  ASSERT_TRUE(RegisterHotKey(holder, 1, MOD_ALT | MOD_CONTROL | MOD_SHIFT, VK_F11));

  AppDriver app(TesmiraExe());
  ASSERT_TRUE(app.Launch()) << app.error();
  const std::optional<MessageBoxInfo> box = app.WaitForMessageBox();
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(Trimmed(box->text), L"Горячая клавиша Ctrl + Alt + Shift + F11 уже используется");
  ASSERT_TRUE(app.PressOk(*box));

  // Activated again (the user comes back to the window): no second report.
  OtherProgram other;
  ASSERT_TRUE(other.Activate(other.selected()));
  ASSERT_TRUE(app.Focus(kIdButtonConvert));
  EXPECT_FALSE(app.WaitForMessageBox(milliseconds(1000)).has_value());

  // F10 is the program's: the selection is converted.
  ASSERT_TRUE(SetClipboardText(kSentinel));
  ASSERT_TRUE(other.Activate(other.selected()));
  ASSERT_TRUE(PressHotKey(VK_F10));
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == kWords13041999; }));
  // F11 is the test program's: it arrives here, not there.
  hotKeysHere = 0;
  ASSERT_TRUE(SetClipboardText(L"abcd"));
  ASSERT_TRUE(PressHotKey(VK_F11));
  EXPECT_TRUE(WaitUntil([&] { return hotKeysHere == 1; }));
  EXPECT_FALSE(app.WaitForMessageBox(milliseconds(500)).has_value()) << "tesmira converted";
}

}  // namespace
}  // namespace tesmira::e2e
