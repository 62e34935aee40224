// The operating-system services the window logic uses besides its controls.
//
// Each has a Win32 implementation (shell/*_win.cpp), a Linux one where the
// Linux program needs it, and in-memory fakes in the tests.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window/key_chord.h"

namespace tesmira {

struct CalendarDate {
  int day = 1;    // [1:31]
  int month = 1;  // [1:12]
  int year = 2000;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual CalendarDate Today() const = 0;
};

// Raised when the clipboard stays busy; what() is "Cannot open clipboard".
class ClipboardError : public std::runtime_error {
 public:
  ClipboardError() : std::runtime_error("Cannot open clipboard") {}
};

// What the clipboard held at one moment, kept to be put back: its text and,
// where the system lets a program copy them, all its other formats too
// (formatted text, a word processor's own formats).
struct SavedClipboard {
  std::string text;  // UTF-8; empty when it held none
  // Each format by the system's name for it, with its bytes, as offered.
  std::vector<std::pair<std::string, std::string>> formats;
  // False when it could not be kept whole (too large, or a format no
  // program can copy): putting it back then gives back `text` alone.
  bool whole = true;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text, empty when it holds none. Of a text longer than
  // kLongestDateText (engine/conversion.h) it may give only the first
  // kLongestDateText + 1 bytes: enough to tell it is no date, without
  // copying a whole document. Throws ClipboardError, also when the owner
  // does not hand the text over within a second.
  virtual std::string ReadText() = 0;
  // Replaces the clipboard's content by `text`. Throws ClipboardError.
  virtual void WriteText(std::string_view text) = 0;
  // What the clipboard holds now, every format that can be kept. Throws
  // ClipboardError.
  virtual SavedClipboard Save() { return {ReadText(), {}, true}; }
  // Puts back what Save kept: every format, or the text where only that was
  // kept. Throws ClipboardError.
  virtual void Restore(const SavedClipboard& saved) { WriteText(saved.text); }
};

// The settings file's bytes. Read gives nullopt for a missing or unreadable
// file; Write replaces the file atomically and reports whether it did, or
// true for a file it leaves alone on purpose (read-only, or one it could not
// read, of which the user has been told at start).
class SettingsStorage {
 public:
  virtual ~SettingsStorage() = default;
  virtual std::optional<std::string> Read() const = 0;
  [[nodiscard]] virtual bool Write(std::string_view content) = 0;
};

// The logon entry that starts the program. Set throws std::runtime_error
// with the text to report when the entry cannot be written; removing a
// missing entry is no error.
class AutoStart {
 public:
  virtual ~AutoStart() = default;
  virtual void Set(bool enabled) = 0;
};

// The hot keys, each a row of window/hot_key_table.h; the values are the ids
// Windows delivers a key's WM_HOTKEY with.
enum class HotKey {
  ConvertSelection = 100,
  ConvertClipboard = 101,
  Restore = 102,
};

// The keys as a desktop that binds them itself has bound them (Wayland: the
// portal asks, the desktop decides and the user changes them there).
struct DesktopHotKeys {
  std::map<HotKey, std::string> bound;  // the desktop's words for a key's keys; none: not bound
  std::string whereToChange;            // UTF-8: where the user changes them
};

class HotKeys {
 public:
  virtual ~HotKeys() = default;
  // Registers `chord` as the hot key `key` for the window; false when another
  // program holds it. Registering a chord this program already holds succeeds.
  [[nodiscard]] virtual bool Register(HotKey key, const KeyChord& chord) = 0;
  // Lets go of the key's chord: the key is off until it is registered again.
  virtual void Unregister(HotKey key) = 0;
  // The chord the user presses for `chord` on this desktop: itself, or the
  // one that stands in for it where the keyboard's layout or the system
  // takes it first (X11: Win for Ctrl+Alt).
  virtual KeyChord StandIn(const KeyChord& chord) const { return chord; }
  // Why no one can press `chord` on this desktop (the keyboard's layout or
  // the system takes it first), in a few Russian words for the hot-key
  // dialog; empty when nothing stands against it.
  virtual std::string Unreachable(const KeyChord& chord) const {
    (void)chord;
    return {};
  }
  // What the desktop has bound where it binds the keys itself; nothing where
  // the program grabs its own.
  virtual std::optional<DesktopHotKeys> DesktopBound() const { return std::nullopt; }
};

// What came of putting words over the user's selection.
enum class Pasted {
  // No keystroke was sent: the window in front is a console or terminal (a
  // paste does not replace a selection there and could run a command), or
  // one of this program's own. Nothing changed.
  NotSent,
  // No keystroke was sent because the user still held the hot key's
  // modifiers after as long as a person holds keys: a Ctrl+V then would be
  // Ctrl+Alt+Shift+V. Nothing changed.
  KeysHeld,
  // The window took the words, and the clipboard holds its text from before
  // again (the words, when it held no text).
  Taken,
  // The keystroke went out but the window did not ask for the words in time;
  // they stay on the clipboard a while, so a late paste still puts the right
  // text in, and then the clipboard gets `previous` back.
  NotTaken,
};

// The selection of the window the user is working in: the selection hot key
// reads it and, with "вставлять сразу", replaces it by the words.
class Selection {
 public:
  virtual ~Selection() = default;
  // The selected text (where the system copies it to the clipboard first, as
  // Windows does, what the clipboard then holds, with Clipboard::ReadText's
  // limit); nullopt when nothing new arrived. May throw ClipboardError.
  [[nodiscard]] virtual std::optional<std::string> Capture() = 0;
  // Pastes `words` into the window in front, over its selection, by the
  // clipboard and the paste keystroke, once the user has let go of the hot
  // key's modifiers; once the window has read them, the clipboard gets
  // `previous` back, all of it (left with the words when it held nothing).
  [[nodiscard]] virtual Pasted Replace(std::string_view words, const SavedClipboard& previous) = 0;
  // Why no paste can be sent in this session at all (a desktop that lets no
  // program type for the user), for the box's tooltip; empty when it can.
  virtual std::string_view PasteUnavailable() const { return {}; }
  // Why the selection and the clipboard of another program cannot be read
  // while it has the focus (a desktop that lets only the focused program
  // read them), for the user; empty where they can. Each hot key then brings
  // the window forward and converts what the clipboard holds.
  virtual std::string_view FocusNeeded() const { return {}; }
};

// The window the user was working in. A hot key's message box comes up in
// front of it; once the box is closed the user is given back where they were.
class Foreground {
 public:
  virtual ~Foreground() = default;
  // Notes the window in front now.
  virtual void Remember() = 0;
  // Brings the noted window back to the front and its focus with it, when it
  // still exists and is not one of this program's own.
  virtual void GiveBack() = 0;
};

}  // namespace tesmira
