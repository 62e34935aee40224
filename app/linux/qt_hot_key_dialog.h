// The hot-key dialog of the Qt window, «Горячие клавиши»: for each row of
// kHotKeyRows its caption, a field that records one chord as the user
// presses it (QKeySequenceEdit, held to one key combination), «Нет» (the
// field empty: the key is off) and a line for what stands against the chord;
// then «По умолчанию» (every field gets the table's chord), OK and «Отмена».
//
//   QtHotKeyDialog dialog(&window, chords, [&](const HotKeyChords& c) {
//     return logic.HotKeysChosen(c);
//   });
//   dialog.exec();
//
// OK hands the fields' chords to `chosen`; the dialog closes when it names no
// problem and otherwise shows each beside its row and stays open. A key that
// has no chord form (Enter, a sign, a key of the number pad) is named in its
// row at OK, as the Windows field does.
// Tab, Enter (OK) and Esc («Отмена») keep their meaning in the fields: a
// chord needs a modifier or a key of its own.
//
// A field takes the key pressed as the hot keys grab it, whichever layout
// is active: with `names` (LinuxSession::KeyOf on X11) the key of D is D and
// the key of 1 is 1 with the Russian layout active too, where Qt names the
// key as the layout gives it: Alt+В (Qt looks for a Latin letter only with
// Ctrl), and Shift+1 as "!" (which QKeySequenceEdit takes back to Shift+1).
// A key `names` does not know, and every key without `names` (Wayland, where
// the desktop binds the keys), is what Qt says.
//
// Where the desktop binds the keys (Wayland's portal), the rows show what it
// has bound, read-only, and a line says where to change them; «Закрыть»
// only.
//
// The dialog takes the owner's font and the palettes it is given (the
// window's and its fields', dark or the desktop's own).
#pragma once

#include <QtGui/QKeySequence>
#include <QtWidgets/QDialog>
#include <QtWidgets/QKeySequenceEdit>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "window/hot_key_table.h"
#include "window/key_chord.h"
#include "window/platform.h"

class QKeyEvent;
class QLabel;
class QPalette;

namespace tesmira {

// A Qt key with its modifiers (QKeySequence's first combination, as an int)
// as a chord; nothing for a key no chord names. Meta is Win.
std::optional<KeyChord> ChordOfQtKey(int combined) noexcept;
// And back: the combination QKeySequence shows for `chord`.
int QtKeyOfChord(const KeyChord& chord) noexcept;

// The chord key of a pressed key by the keycode of its event
// (QKeyEvent::nativeScanCode()); nothing for a key it cannot name.
using KeyNames = std::function<std::optional<Key>(std::uint32_t keycode)>;

// The chord of a key press: the key `names` gives for the event's keycode,
// else Qt's key, with Qt's modifiers; nothing for a key no chord names.
std::optional<KeyChord> ChordOfKeyPress(const QKeyEvent& e, const KeyNames& names);

// QKeySequenceEdit recording one chord (ChordOfKeyPress): the first key
// combination ends the recording, and Tab, Backtab, Enter and Esc without a
// modifier go on to the dialog.
class ChordEdit final : public QKeySequenceEdit {
 public:
  ChordEdit(KeyNames names, QWidget* parent) : QKeySequenceEdit(parent), names_(std::move(names)) {}

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  KeyNames names_;
};

class QtHotKeyDialog final : public QDialog {
 public:
  using Chosen = std::function<HotKeyProblems(const HotKeyChords&)>;

  QtHotKeyDialog(QWidget* owner, const QPalette& window, const QPalette& field,
                 const HotKeyChords& chords, Chosen chosen, const KeyNames& names = {});
  QtHotKeyDialog(QWidget* owner, const QPalette& window, const DesktopHotKeys& desktop);

  // The row's field and problem line, for the tests.
  ChordEdit* field(std::size_t row) const noexcept { return fields_[row]; }
  QLabel* problem(std::size_t row) const noexcept { return problems_[row]; }

 private:
  void Show(std::size_t row, const std::optional<KeyChord>& chord);
  void Ok();

  Chosen chosen_;
  std::array<ChordEdit*, kHotKeyRows.size()> fields_{};
  std::array<QLabel*, kHotKeyRows.size()> problems_{};
};

}  // namespace tesmira
