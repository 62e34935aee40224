// The Qt hot-key dialog on Qt's offscreen platform: Qt's keys as chords and
// back, a field that keeps one chord, and OK, «Нет», «По умолчанию» as the
// logic sees them.
#include "app/linux/qt_hot_key_dialog.h"

#include <gtest/gtest.h>

#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>
#include <optional>
#include <string>
#include <vector>

#include "shell/qt_text.h"

namespace tesmira {
namespace {

constexpr KeyChord kCtrlShiftF9{kCtrl | kShift, FunctionKey(9)};
const HotKeyChords kDefaults = {KeyChord{kCtrl | kAlt | kShift, FunctionKey(10)},
                                KeyChord{kCtrl | kAlt | kShift, FunctionKey(11)},
                                KeyChord{kCtrl | kAlt | kShift, FunctionKey(12)}};

int Combined(Qt::KeyboardModifiers modifiers, int key) { return static_cast<int>(modifiers) | key; }

TEST(ChordOfQtKey, EveryChordKeyAndBack) {
  const struct {
    int qt;
    const char* chord;
  } rows[] = {
      {Combined(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F9), "Ctrl+Shift+F9"},
      {Combined(Qt::MetaModifier | Qt::AltModifier, Qt::Key_F24), "Alt+Win+F24"},
      {Combined(Qt::NoModifier, Qt::Key_F1), "F1"},
      {Combined(Qt::ControlModifier, Qt::Key_A), "Ctrl+A"},
      {Combined(Qt::AltModifier, Qt::Key_Z), "Alt+Z"},
      {Combined(Qt::ControlModifier, Qt::Key_0), "Ctrl+0"},
      {Combined(Qt::ControlModifier, Qt::Key_9), "Ctrl+9"},
      {Combined(Qt::ControlModifier, Qt::Key_Insert), "Ctrl+Insert"},
      {Combined(Qt::ControlModifier, Qt::Key_Delete), "Ctrl+Delete"},
      {Combined(Qt::ControlModifier, Qt::Key_Home), "Ctrl+Home"},
      {Combined(Qt::ControlModifier, Qt::Key_End), "Ctrl+End"},
      {Combined(Qt::ControlModifier, Qt::Key_PageUp), "Ctrl+PageUp"},
      {Combined(Qt::ControlModifier, Qt::Key_PageDown), "Ctrl+PageDown"},
      {Combined(Qt::NoModifier, Qt::Key_Pause), "Pause"},
      {Combined(Qt::MetaModifier, Qt::Key_Space), "Win+Space"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.chord);
    const std::optional<KeyChord> chord = ChordOfQtKey(row.qt);
    ASSERT_TRUE(chord);
    EXPECT_EQ(FormatKeyChord(*chord), row.chord);
    EXPECT_EQ(QtKeyOfChord(*chord), row.qt);
  }
}

TEST(ChordOfQtKey, KeysNoChordNames) {
  for (const int qt : {Combined(Qt::ControlModifier, Qt::Key_Return),
                       Combined(Qt::ControlModifier, Qt::Key_Exclam),  // Shift+1 on a US layout
                       Combined(Qt::ControlModifier, Qt::Key_F25),
                       Combined(Qt::ControlModifier, Qt::Key_Backspace),
                       Combined(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_1),
                       Combined(Qt::ControlModifier, 0x0410)}) {  // Cyrillic А
    EXPECT_FALSE(ChordOfQtKey(qt)) << QKeySequence(qt).toString().toStdString();
  }
}

// The dialog over a stand-in for HotKeysChosen that notes what it got and
// answers with `answer`.
struct DialogHarness {
  explicit DialogHarness(const HotKeyChords& chords)
      : dialog(&owner, QPalette(), QPalette(), chords, [this](const HotKeyChords& chosen) {
          handed.push_back(chosen);
          return answer;
        }) {
    dialog.show();
    (void)QTest::qWaitForWindowExposed(&dialog);
  }
  QPushButton* Button(const char* caption) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      if (button->text() == QtText(caption)) return button;
    }
    ADD_FAILURE() << "no button " << caption;
    return nullptr;
  }

  QWidget owner;
  HotKeyProblems answer{};
  std::vector<HotKeyChords> handed;
  QtHotKeyDialog dialog;
};

TEST(QtHotKeyDialog, FieldKeepsOneChordAndOkHandsThemOn) {
  DialogHarness h(kDefaults);
  ChordEdit* field = h.dialog.field(1);
  field->setFocus();
  QTest::keyClick(field, Qt::Key_F8, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);  // replaces it
  EXPECT_EQ(field->keySequence().count(), 1);
  // Tab moves on and Enter is OK: neither goes into a field.
  QTest::keyClick(field, Qt::Key_Tab);
  EXPECT_FALSE(field->hasFocus());
  EXPECT_EQ(field->keySequence().count(), 1);
  h.answer[1] = "занято другой программой";
  QTest::keyClick(h.dialog.field(2), Qt::Key_Return);
  ASSERT_EQ(h.handed.size(), 1u);
  EXPECT_EQ(h.handed[0], (HotKeyChords{kDefaults[0], kCtrlShiftF9, kDefaults[2]}));
  EXPECT_EQ(h.dialog.problem(1)->text(), QtText("занято другой программой"));
  EXPECT_TRUE(h.dialog.isVisible()) << "a named problem closed the dialog";

  h.answer = {};
  h.Button("OK")->click();
  EXPECT_EQ(h.dialog.result(), QDialog::Accepted);
  EXPECT_EQ(h.dialog.problem(1)->text(), QString());
}

TEST(QtHotKeyDialog, OffDefaultsAndAKeyWithoutAChord) {
  DialogHarness h({std::nullopt, kCtrlShiftF9, std::nullopt});
  EXPECT_TRUE(h.dialog.field(0)->keySequence().isEmpty());
  QTest::keyClick(h.dialog.field(0), Qt::Key_Backspace, Qt::ControlModifier);
  h.Button("OK")->click();
  EXPECT_TRUE(h.handed.empty()) << "a key without a chord reached the logic";
  EXPECT_EQ(h.dialog.problem(0)->text(),
            QtText("эту клавишу нельзя: возьмите F1–F24, букву или цифру"));

  h.Button("По умолчанию")->click();
  h.Button("OK")->click();
  ASSERT_EQ(h.handed.size(), 1u);
  EXPECT_EQ(h.handed[0], kDefaults);

  h.dialog.show();
  for (QPushButton* off : h.dialog.findChildren<QPushButton*>()) {
    if (off->text() == QtText("Нет")) off->click();
  }
  h.Button("OK")->click();
  ASSERT_EQ(h.handed.size(), 2u);
  EXPECT_EQ(h.handed[1], HotKeyChords{});
}

TEST(QtHotKeyDialog, DesktopsBindingsReadOnly) {
  QWidget owner;
  const DesktopHotKeys desktop{{{HotKey::ConvertClipboard, "Meta+Shift+F11"}},
                               "в настройках рабочего стола"};
  QtHotKeyDialog dialog(&owner, QPalette(), desktop);
  std::vector<std::string> texts;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) {
    texts.push_back(label->text().toStdString());
  }
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "Преобразовать выделение", "не назначено", "Преобразовать буфер обмена",
                "Meta+Shift+F11", "Показать окно", "не назначено", "в настройках рабочего стола"}));
  EXPECT_TRUE(dialog.findChildren<QKeySequenceEdit*>().isEmpty());
}

}  // namespace
}  // namespace tesmira
