// The Qt hot-key dialog on Qt's offscreen platform: Qt's keys as chords and
// back, a key press as the hot keys grab it whatever the layout, a field that
// keeps one chord, and OK, «Нет», «По умолчанию» as the logic sees them.
#include "app/linux/qt_hot_key_dialog.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>
#include <optional>
#include <string>
#include <vector>

#include "shell/qt_text.h"
#ifdef TESMIRA_HAVE_X11_SELECTIONS
#include "shell/keymap_x11.h"
#include "tests/linux/xkb_keymap.h"
#endif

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

#ifdef TESMIRA_HAVE_X11_SELECTIONS
// The key of `layout` (0 = the first) giving `keysym`, with Shift held when
// `shift`: the key the user presses with that layout active; 0 for none.
xkb_keycode_t KeyGiving(xkb_keymap* keymap, xkb_layout_index_t layout, bool shift,
                        xkb_keysym_t keysym) {
  xkb_state* state = xkb_state_new(keymap);
  const xkb_mod_mask_t mods =
      shift ? 1U << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT) : 0;
  xkb_state_update_mask(state, mods, 0, 0, 0, 0, layout);
  xkb_keycode_t found = 0;
  for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap);
       key <= xkb_keymap_max_keycode(keymap) && found == 0; ++key) {
    if (xkb_state_key_get_one_sym(state, key) == keysym) found = key;
  }
  xkb_state_unref(state);
  return found;
}

// Key presses with the keycodes of a real keymap, each named as the hot keys
// name it on that keymap, where Qt names the key as the active layout gives
// it: the chord is the key pressed, by its Latin letter or digit.
TEST(ChordOfKeyPress, TheKeyPressedWhateverTheLayout) {
  constexpr Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;
  constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  const struct Row {
    const char* layouts;
    xkb_layout_index_t active;
    xkb_keysym_t gives;  // in the active layout, with the row's Shift; NoSymbol: no keycode
    Qt::KeyboardModifiers modifiers;
    int qt;             // Qt's key for it
    const char* chord;  // nullptr: no chord
  } rows[] = {
      // Russian active: the key of В is D, the key of "!" is 1.
      {"us,ru", 1, XKB_KEY_Cyrillic_ve, kCtrlAlt, 0x0412, "Ctrl+Alt+D"},
      {"us,ru", 1, XKB_KEY_Cyrillic_VE, Qt::AltModifier | Qt::ShiftModifier, 0x0412, "Alt+Shift+D"},
      {"us,ru", 1, XKB_KEY_exclam, kCtrlShift, Qt::Key_Exclam, "Ctrl+Shift+1"},
      {"us,ru", 1, XKB_KEY_F10, kCtrlAlt | Qt::ShiftModifier, Qt::Key_F10, "Ctrl+Alt+Shift+F10"},
      {"us,ru", 1, XKB_KEY_Insert, Qt::ControlModifier, Qt::Key_Insert, "Ctrl+Insert"},
      {"us,ru", 1, XKB_KEY_space, Qt::MetaModifier, Qt::Key_Space, "Win+Space"},
      // The key of ё gives a grave in the Latin layout: no letter, no digit.
      {"us,ru", 1, XKB_KEY_Cyrillic_io, kCtrlAlt, 0x0401, nullptr},
      {"us,ru", 1, XKB_KEY_KP_End, Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_End, nullptr},
      {"us,ru", 1, XKB_KEY_Return, Qt::ControlModifier, Qt::Key_Return, nullptr},
      // Russian first, active or not.
      {"ru,us", 0, XKB_KEY_Cyrillic_ve, kCtrlAlt, 0x0412, "Ctrl+Alt+D"},
      {"ru,us", 1, XKB_KEY_d, kCtrlAlt, Qt::Key_D, "Ctrl+Alt+D"},
      // The Latin layout alone: as Qt says, but "!" is still the key of 1.
      {"us", 0, XKB_KEY_d, kCtrlAlt, Qt::Key_D, "Ctrl+Alt+D"},
      {"us", 0, XKB_KEY_exclam, kCtrlShift, Qt::Key_Exclam, "Ctrl+Shift+1"},
      {"us", 0, XKB_KEY_grave, Qt::ControlModifier, Qt::Key_QuoteLeft, nullptr},
      // A key without a keycode (a synthetic event) is what Qt says.
      {"us,ru", 1, XKB_KEY_NoSymbol, kCtrlAlt, Qt::Key_D, "Ctrl+Alt+D"},
      {"us,ru", 1, XKB_KEY_NoSymbol, kCtrlAlt, 0x0412, nullptr},
  };
  for (const Row& row : rows) {
    const x11test::Keymap keymap = x11test::KeymapOf(row.layouts);
    ASSERT_TRUE(keymap) << row.layouts;
    std::uint32_t keycode = 0;
    if (row.gives != XKB_KEY_NoSymbol) {
      keycode =
          KeyGiving(keymap.get(), row.active, (row.modifiers & Qt::ShiftModifier) != 0, row.gives);
      ASSERT_NE(keycode, 0u) << row.layouts << ": no key gives " << row.gives;
    }
    const QKeyEvent press(QEvent::KeyPress, row.qt, row.modifiers, keycode, 0, 0);
    const std::optional<KeyChord> chord = ChordOfKeyPress(
        press, [&](std::uint32_t code) { return KeyOfKeycode(keymap.get(), code); });
    EXPECT_EQ(chord ? FormatKeyChord(*chord) : "(none)", row.chord ? row.chord : "(none)")
        << row.layouts << ", layout " << row.active << ", keycode " << keycode << ", Qt's key "
        << QKeySequence(row.qt).toString().toStdString();
  }
}
#endif

// The dialog over a stand-in for HotKeysChosen that notes what it got and
// answers with `answer`.
struct DialogHarness {
  explicit DialogHarness(const HotKeyChords& chords, const KeyNames& names = {})
      : dialog(
            &owner, QPalette(), QPalette(), chords,
            [this](const HotKeyChords& chosen) {
              handed.push_back(chosen);
              return answer;
            },
            names) {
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

// A field takes the key as the dialog's names give it for the keycode, and
// what Qt says for a key they do not know.
TEST(QtHotKeyDialog, FieldTakesTheKeyByItsKeycode) {
  constexpr std::uint32_t kKeyOfD = 40;
  DialogHarness h(kDefaults, [](std::uint32_t keycode) {
    return keycode == kKeyOfD ? std::optional(LetterOrDigit('D')) : std::nullopt;
  });
  ChordEdit* field = h.dialog.field(0);
  field->setFocus();
  const auto press = [field](int qt, std::uint32_t keycode) {
    QKeyEvent e(QEvent::KeyPress, qt, Qt::ControlModifier | Qt::AltModifier, keycode, 0, 0);
    QCoreApplication::sendEvent(field, &e);
    return field->keySequence();
  };
  EXPECT_EQ(press(0x0412, kKeyOfD), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
  EXPECT_EQ(press(Qt::Key_F7, 73), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F7));
  h.Button("OK")->click();
  ASSERT_EQ(h.handed.size(), 1u);
  EXPECT_EQ(h.handed[0][0], (KeyChord{kCtrl | kAlt, FunctionKey(7)}));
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
