/*
 * Converts between Qt key combinations and chords, and builds both forms of the hot-key dialog on
 * that conversion. A press enters through ChordEdit, becomes a chord in ChordOfKeyPress and is put
 * back into the field by QtKeyOfChord; at OK the field is read again through ChordOfQtKey. The
 * field's key sequence is thus the only store of a row's choice, and the two directions must stay
 * inverse. Fields, problem lines and chosen chords share the index of kHotKeyRows.
 */
#include "app/linux/qt_hot_key_dialog.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "shell/qt_text.h"

namespace tesmira {

namespace {

constexpr std::string_view kCaption = "Горячие клавиши";
constexpr std::string_view kNotAKey = "эту клавишу нельзя: возьмите F1–F24, букву или цифру";
constexpr std::string_view kNotBound = "не назначено";

// Qt's keys for the chord keys past the letters and digits, in Key's order.
constexpr std::array<std::pair<Key, int>, 8> kEditingKeys = {{
    {Key::Insert, Qt::Key_Insert},
    {Key::Delete, Qt::Key_Delete},
    {Key::Home, Qt::Key_Home},
    {Key::End, Qt::Key_End},
    {Key::PageUp, Qt::Key_PageUp},
    {Key::PageDown, Qt::Key_PageDown},
    {Key::Pause, Qt::Key_Pause},
    {Key::Space, Qt::Key_Space},
}};

// Read in both directions, so one entry makes a modifier both accepted from Qt and shown in the
// field.
constexpr std::array<std::pair<unsigned, int>, 4> kModifiers = {{
    {kCtrl, Qt::ControlModifier},
    {kAlt, Qt::AltModifier},
    {kShift, Qt::ShiftModifier},
    {kWin, Qt::MetaModifier},
}};

// Qt 6 stores a combination as an object, Qt 5 as a plain int. The sequence must hold at least one
// combination: both callers test isEmpty() first.
int FirstCombination(const QKeySequence& sequence) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  return sequence[0].toCombined();
#else
  return sequence[0];
#endif
}

// Keys that only modify the next: they start no chord.
bool IsModifierKey(int key) {
  switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
      return true;
    default:
      return false;
  }
}

// Shift and the number pad's flag are left out on purpose: Shift+Tab still moves the focus back,
// and the number pad's Enter still reaches the dialog.
bool WithoutModifier(const QKeyEvent* e) {
  return (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

// Qt's modifiers as a chord's; nothing with one no chord has.
std::optional<unsigned> ModifiersOfQt(int modifiers) {
  unsigned chord = 0;
  // Collects every Qt modifier of the table, so that a bit left over can be told from one merely
  // not pressed. Ctrl+Shift gives kCtrl | kShift; Ctrl with the number pad's flag gives nothing.
  int known = 0;
  for (const auto& [bit, qt] : kModifiers) {
    if ((modifiers & qt) != 0) chord |= bit;
    known |= qt;
  }
  if ((modifiers & ~known) != 0) return std::nullopt;  // the number pad's, a group switch
  return chord;
}

std::optional<Key> KeyOfQt(int key) {
  // Qt numbers F1 to F24 in sequence: F5 is Key_F1 + 4, which gives FunctionKey(5).
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return FunctionKey(key - Qt::Key_F1 + 1);
  // Qt's codes for these keys are the ASCII characters, capitals for the letters, so the cast to
  // char loses nothing.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
    return LetterOrDigit(static_cast<char>(key));
  }
  const auto* found = std::find_if(kEditingKeys.begin(), kEditingKeys.end(),
                                   [key](const auto& k) { return k.second == key; });
  if (found == kEditingKeys.end()) return std::nullopt;
  return found->first;
}

}  // namespace

std::optional<KeyChord> ChordOfQtKey(int combined) noexcept {
  // Key and modifiers occupy separate bits of the int, and the mask splits them. No modifier is a
  // valid 0 here, not a missing value, so plain F5 gives a chord.
  const std::optional<unsigned> modifiers =
      ModifiersOfQt(combined & static_cast<int>(Qt::KeyboardModifierMask));
  const std::optional<Key> key = KeyOfQt(combined & ~static_cast<int>(Qt::KeyboardModifierMask));
  if (!modifiers || !key) return std::nullopt;
  return KeyChord{*modifiers, *key};
}

std::optional<KeyChord> ChordOfKeyPress(const QKeyEvent& e, const KeyNames& names) {
  const auto modifiers = static_cast<int>(e.modifiers());
  std::optional<Key> key;
  // A scan code of 0 means the event carries no native code, as with one made by a program; Qt's
  // key then decides.
  if (names && e.nativeScanCode() != 0) key = names(e.nativeScanCode());
  if (!key) return ChordOfQtKey(modifiers | e.key());
  const std::optional<unsigned> chordModifiers = ModifiersOfQt(modifiers);
  // Refuses the press even when `names` knew the key: a modifier outside the table must not be
  // dropped silently, or the field would show another chord than the one pressed.
  if (!chordModifiers) return std::nullopt;
  return KeyChord{*chordModifiers, *key};
}

int QtKeyOfChord(const KeyChord& chord) noexcept {
  int combined = 0;
  for (const auto& [bit, qt] : kModifiers) {
    if ((chord.modifiers & bit) != 0) combined |= qt;
  }
  const int key = static_cast<int>(chord.key);
  if (chord.key >= Key::F1 && chord.key <= Key::F24) {
    // Needs Key::F1 to Key::F24 to be consecutive, as Qt's are: F5 lies 4 past Key::F1 and becomes
    // Key_F1 + 4.
    return combined | (Qt::Key_F1 + key - static_cast<int>(Key::F1));
  }
  for (const auto& [ours, qt] : kEditingKeys) {
    if (ours == chord.key) return combined | qt;
  }
  return combined | key;  // a letter or digit: Qt's code is the character
}

bool ChordEdit::event(QEvent* e) {
  // The edit records Tab as a key; here it moves on as in every dialog.
  if (e->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(e);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && WithoutModifier(key)) {
      // Shift+Tab may arrive as Backtab or as Tab with Shift; either goes to the previous widget.
      focusNextPrevChild(key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier) == 0);
      return true;
    }
  }
  return QKeySequenceEdit::event(e);
}

void ChordEdit::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) &&
      WithoutModifier(e)) {
    e->ignore();  // the dialog's: OK, «Отмена»
    return;
  }
  // Ctrl held down on the way to Ctrl+D arrives first as a press of its own; returning here keeps
  // the old chord in the field until D comes.
  if (IsModifierKey(key)) return;
  // A chord pressed replaces the one the field held.
  if (const std::optional<KeyChord> chord = ChordOfKeyPress(*e, names_)) {
    clear();
    setKeySequence(QKeySequence(QtKeyOfChord(*chord)));
    return;
  }
  // A key no chord names is kept as Qt names it, to be refused at OK.
  QKeySequenceEdit::keyPressEvent(e);
  const QKeySequence recorded = keySequence();
  // FirstCombination needs an entry to read, and the base class may have recorded none.
  if (recorded.isEmpty()) return;
  // One chord: the first combination ends the recording, so the next press
  // starts a new one rather than adding a second.
  const QKeySequence first(FirstCombination(recorded));
  clear();
  setKeySequence(first);
}

QtHotKeyDialog::QtHotKeyDialog(QWidget* owner, const QPalette& window, const QPalette& field,
                               const HotKeyChords& chords, Chosen chosen, const KeyNames& names)
    : QDialog(owner), chosen_(std::move(chosen)) {
  setWindowTitle(QtText(kCaption));
  setFont(owner->font());
  setPalette(window);
  auto* rows = new QGridLayout;
  for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
    const int line = static_cast<int>(2 * i);
    auto* label = new QLabel(QtText(kHotKeyRows[i].caption), this);
    fields_[i] = new ChordEdit(names, this);
    fields_[i]->setPalette(field);
    fields_[i]->setAccessibleName(label->text());
    label->setBuddy(fields_[i]);
    auto* off = new QPushButton(QtText("Нет"), this);
    // A dialog's buttons are auto-default unless told otherwise, and would take over as the
    // default when focused; this leaves that role to OK.
    off->setAutoDefault(false);
    connect(off, &QPushButton::clicked, this, [this, i] { fields_[i]->clear(); });
    problems_[i] = new QLabel(this);
    problems_[i]->setWordWrap(true);
    rows->addWidget(label, line, 0);
    rows->addWidget(fields_[i], line, 1);
    rows->addWidget(off, line, 2);
    rows->addWidget(problems_[i], line + 1, 1, 1, 2);
    Show(i, chords[i]);
  }
  rows->setColumnStretch(1, 1);

  auto* defaults = new QPushButton(QtText("По умолчанию"), this);
  defaults->setAutoDefault(false);
  auto* ok = new QPushButton(QtText("OK"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QtText("Отмена"), this);
  cancel->setAutoDefault(false);
  // Only fills the fields: `chosen_` hears nothing before OK, so «Отмена» still discards the
  // defaults. A table entry that parses to no chord leaves its field empty.
  connect(defaults, &QPushButton::clicked, this, [this] {
    for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
      Show(i, ParseKeyChord(kHotKeyRows[i].byDefault).chord);
    }
  });
  connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(defaults);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* all = new QVBoxLayout(this);
  all->addLayout(rows);
  all->addLayout(buttons);
  // Asked for after the layouts are filled, since the hint comes from them; a hint of 400 pixels
  // gives a minimum of 500.
  setMinimumWidth(sizeHint().width() * 5 / 4);
  fields_[0]->setFocus();
}

// The read-only form creates no fields or problem lines, so `fields_` and `problems_` stay null
// and `chosen_` empty; nothing here may be connected to Show() or Ok().
QtHotKeyDialog::QtHotKeyDialog(QWidget* owner, const QPalette& window,
                               const DesktopHotKeys& desktop)
    : QDialog(owner) {
  setWindowTitle(QtText(kCaption));
  setFont(owner->font());
  setPalette(window);
  auto* rows = new QGridLayout;
  for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
    const auto bound = desktop.bound.find(kHotKeyRows[i].key);
    // Rows are looked up by their key, so a hot key the desktop left out still gets its row, with
    // kNotBound as the text.
    const std::string_view shown = bound != desktop.bound.end() ? bound->second : kNotBound;
    rows->addWidget(new QLabel(QtText(kHotKeyRows[i].caption), this), static_cast<int>(i), 0);
    auto* keys = new QLabel(QtText(shown), this);
    keys->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows->addWidget(keys, static_cast<int>(i), 1);
  }
  rows->setColumnStretch(1, 1);
  auto* where = new QLabel(QtText(desktop.whereToChange), this);
  where->setWordWrap(true);
  auto* close = new QPushButton(QtText("Закрыть"), this);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);

  auto* all = new QVBoxLayout(this);
  all->addLayout(rows);
  all->addWidget(where);
  all->addLayout(buttons);
  setMinimumWidth(sizeHint().width() * 5 / 4);
  close->setFocus();
}

void QtHotKeyDialog::Show(std::size_t row, const std::optional<KeyChord>& chord) {
  if (chord) {
    fields_[row]->setKeySequence(QKeySequence(QtKeyOfChord(*chord)));
  } else {
    fields_[row]->clear();
  }
}

void QtHotKeyDialog::Ok() {
  HotKeyChords chosen;
  HotKeyProblems problems;
  bool refused = false;
  for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
    const QKeySequence sequence = fields_[i]->keySequence();
    // An empty field is a valid choice: the row's chord stays unset, which turns the key off, and
    // no problem is noted.
    if (sequence.isEmpty()) continue;
    chosen[i] = ChordOfQtKey(FirstCombination(sequence));
    // The field holds something, yet no chord names it. Without this test it would pass for a key
    // turned off.
    if (!chosen[i]) {
      problems[i] = kNotAKey;
      refused = true;
    }
  }
  // Asked only when every filled field gave a chord, so the caller never gets a partly read set.
  // Its answer may replace `problems` whole, as no entry was set before.
  if (!refused && chosen_) problems = chosen_(chosen);
  bool fine = true;
  // Writes all rows, also those without a problem, which wipes messages left from an earlier OK.
  // One remaining problem is enough to keep the dialog open.
  for (std::size_t i = 0; i < kHotKeyRows.size(); ++i) {
    problems_[i]->setText(QtText(problems[i]));
    fine = fine && problems[i].empty();
  }
  if (fine) accept();
}

}  // namespace tesmira
