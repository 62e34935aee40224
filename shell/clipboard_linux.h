// The window logic's services on a Linux desktop, over Qt.
//
// Two selections: X11 (and Wayland with the primary-selection protocol) keeps
// the text the user last selected, anywhere, in the PRIMARY selection, and
// what was copied in CLIPBOARD. Ctrl+Alt+Shift+F10 converts the selection, so
// on Linux nothing needs to be copied first: LinuxSelection takes the
// PRIMARY text and hands it to QtClipboard, whose next ReadText returns it.
// Every other read, and every write, is the CLIPBOARD.
//
//   QtClipboard clipboard;
//   LinuxSelection selection(clipboard);
//   if (selection.Capture()) text = clipboard.ReadText();  // the selection
//   clipboard.ReadText();                                          // CLIPBOARD again
//
// Replace pastes on X11 (shell/paste_x11): the words go on CLIPBOARD, Ctrl+V
// goes to the focused window through XTEST, and the window has taken them
// once Qt has answered its program's request for CLIPBOARD's text. Qt's
// event loop runs meanwhile (user input left queued), so that Qt can answer;
// work that must not start inside it waits with AfterPaste. Elsewhere
// (Wayland, a build without XTEST) Replace sends nothing.
//
// On Wayland Qt sees the selections only while one of its windows has the
// keyboard focus, and a hot key leaves the focus where it is. Given the
// compositor's data control (shell/data_control_wayland), both classes read
// and write the selections through it instead, focused or not.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/platform.h"

namespace tesmira {

class WaylandDataControl;

class QtClock final : public Clock {
 public:
  CalendarDate Today() const override;
};

class X11SelectionReader;

class QtClipboard final : public Clipboard {
 public:
  QtClipboard();
  ~QtClipboard() override;
  QtClipboard(const QtClipboard&) = delete;
  QtClipboard& operator=(const QtClipboard&) = delete;

  // On X11 the selections are read with their owner given a second
  // (shell/selection_reader_x11), so a frozen program that owns one cannot
  // freeze this one; of a text longer than a date only enough to tell so.
  // CLIPBOARD's text, or once the selection text left by SetNextRead.
  std::string ReadText() override;
  // Puts `text` in CLIPBOARD; the program serves it while it runs, and a
  // clipboard manager keeps it after the program has ended.
  void WriteText(std::string_view text) override;
  // Every format Qt reads of CLIPBOARD (text, HTML, RTF, a word processor's
  // own formats), up to 32 MB in all; beyond that the text alone.
  SavedClipboard Save() override;
  void Restore(const SavedClipboard& saved) override;

  // The text the next ReadText returns instead of CLIPBOARD's.
  void SetNextRead(std::string text) { nextRead_ = std::move(text); }

  // Reads and writes go through `dataControl` (which outlives this) from now.
  void UseDataControl(WaylandDataControl* dataControl) { dataControl_ = dataControl; }

  // PRIMARY's (true) or CLIPBOARD's text in an X11 session, nullopt
  // elsewhere. Throws ClipboardError when the owner does not answer in time.
  std::optional<std::string> ReadX11(bool primary);

 private:
  std::unique_ptr<X11SelectionReader> x11Reader_;
  std::optional<std::string> nextRead_;
  WaylandDataControl* dataControl_ = nullptr;
};

class X11Paste;

class LinuxSelection final : public Selection {
 public:
  explicit LinuxSelection(QtClipboard& clipboard);
  ~LinuxSelection() override;
  LinuxSelection(const LinuxSelection&) = delete;
  LinuxSelection& operator=(const LinuxSelection&) = delete;

  // False when PRIMARY holds no text (or the session has no PRIMARY).
  [[nodiscard]] bool Capture() override;
  // NotSent also for a window of this program's own, and outside X11.
  [[nodiscard]] Pasted Replace(std::string_view words, const SavedClipboard& previous) override;
  std::string_view PasteUnavailable() const override;

  // A Wayland session: no keystrokes for the user, and the primary selection
  // read through `dataControl` when there is one (it outlives this).
  void UseWayland(WaylandDataControl* dataControl) {
    wayland_ = true;
    dataControl_ = dataControl;
  }

  // Runs `task` now, or, while Replace waits for the window to read the
  // words, from the event loop once Replace has returned: a hot key handled
  // inside the wait would start a conversion within the one under way.
  void AfterPaste(std::function<void()> task);

 private:
  class LateRestore;

  QtClipboard& clipboard_;
  std::unique_ptr<X11Paste> paste_;  // opened at the first paste
  std::unique_ptr<LateRestore> late_;  // a paste not taken in time, still awaited
  bool pasting_ = false;
  bool wayland_ = false;
  WaylandDataControl* dataControl_ = nullptr;
  std::vector<std::function<void()>> afterPaste_;
};

// Hot keys that register nothing and never fire, for a build without the X11
// hot keys (no xcb development files): the window works without them. As with
// X11HotKeys in a session without X11, Register adds no "already in use"
// lines; sessionWarning() holds the explanation to show the user once.
class NoHotKeys final : public HotKeys {
 public:
  [[nodiscard]] bool Register(HotKey, const KeyChord&) override { return true; }
  const std::string& sessionWarning() const noexcept { return warning_; }

 private:
  std::string warning_ =
      "Горячие клавиши не работают: программа собрана без них. Всё остальное в программе "
      "работает.";
};

// Leaves the focus where the desktop puts it after a message box.
class NoForeground final : public Foreground {
 public:
  void Remember() override {}
  void GiveBack() override {}
};

}  // namespace tesmira
