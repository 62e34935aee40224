// The clipboard and the selection services of the window logic on a Linux
// desktop, over Qt; shell/session_linux makes them for the session.
//
// Two selections: X11 (and Wayland with the primary-selection protocol) keeps
// the text the user last selected, anywhere, in the PRIMARY selection, and
// what was copied in CLIPBOARD. Ctrl+Alt+Shift+F10 converts the selection, so
// on Linux nothing needs to be copied first: LinuxSelection's Capture gives
// the PRIMARY text and leaves CLIPBOARD alone. Every read of QtClipboard,
// and every write, is the CLIPBOARD.
//
//   QtClipboard clipboard(dataControl, qtOnX11);
//   LinuxSelection selection(clipboard, wayland);
//   selection.Capture();  // PRIMARY's text
//   clipboard.ReadText();  // CLIPBOARD's
//
// Replace pastes on X11 (shell/paste_x11): the words go on CLIPBOARD, Ctrl+V
// goes to the focused window through XTEST, and the window has taken them
// once Qt has answered its program's request for CLIPBOARD's text. Qt's
// event loop runs meanwhile (user input left queued), so that Qt can answer;
// the window logic holds back the hot keys that arrive meanwhile. Elsewhere
// (Wayland, a build without XTEST) Replace sends nothing.
//
// On Wayland Qt sees the selections only while one of its windows has the
// keyboard focus, and a hot key leaves the focus where it is. Given the
// compositor's data control (shell/data_control_wayland), both classes read
// and write the selections through it instead, focused or not; without it
// FocusNeeded says why the window must come forward first.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "window/platform.h"

namespace tesmira {

class WaylandDataControl;

class X11SelectionReader;

class QtClipboard final : public Clipboard {
 public:
  // Reads and writes go through `dataControl` when there is one (it outlives
  // this); else, where Qt talks X11 (`x11`), reads go over a connection of
  // their own with a deadline; else through Qt.
  QtClipboard(WaylandDataControl* dataControl, bool x11);
  ~QtClipboard() override;
  QtClipboard(const QtClipboard&) = delete;
  QtClipboard& operator=(const QtClipboard&) = delete;

  // On X11 the selections are read with their owner given a second
  // (shell/selection_reader_x11), so a frozen program that owns one cannot
  // freeze this one; of a text longer than a date only enough to tell so.
  // CLIPBOARD's text.
  std::string ReadText() override;
  // Puts `text` in CLIPBOARD; the program serves it while it runs, and a
  // clipboard manager keeps it after the program has ended.
  void WriteText(std::string_view text) override;
  // Every format Qt reads of CLIPBOARD (text, HTML, RTF, a word processor's
  // own formats), up to 32 MB in all; beyond that the text alone.
  SavedClipboard Save() override;
  void Restore(const SavedClipboard& saved) override;

  WaylandDataControl* dataControl() const noexcept { return dataControl_; }
  bool x11() const noexcept { return x11_; }

  // PRIMARY's (true) or CLIPBOARD's text where Qt talks X11, nullopt
  // elsewhere. Throws ClipboardError when the owner does not answer in time.
  std::optional<std::string> ReadX11(bool primary);

 private:
  WaylandDataControl* dataControl_;
  bool x11_;
  std::unique_ptr<X11SelectionReader> x11Reader_;
};

class X11Paste;

class LinuxSelection final : public Selection {
 public:
  // `wayland`: a Wayland session, which lets no program type for the user;
  // the primary selection is read through the clipboard's data control, or
  // only with the window focused when it has none.
  LinuxSelection(QtClipboard& clipboard, bool wayland);
  ~LinuxSelection() override;
  LinuxSelection(const LinuxSelection&) = delete;
  LinuxSelection& operator=(const LinuxSelection&) = delete;

  // PRIMARY's text; nullopt when it holds none (or the session has no
  // PRIMARY, or its owner does not answer in time).
  [[nodiscard]] std::optional<std::string> Capture() override;
  // NotSent also for a window of this program's own, and outside X11.
  [[nodiscard]] Pasted Replace(std::string_view words, const SavedClipboard& previous) override;
  std::string_view PasteUnavailable() const override;
  // Wayland without data control (GNOME): why the window comes forward.
  std::string_view FocusNeeded() const override;

 private:
  class LateRestore;

  QtClipboard& clipboard_;
  std::unique_ptr<X11Paste> paste_;  // opened at the first paste
  std::unique_ptr<LateRestore> late_;  // a paste not taken in time, still awaited
  bool pasting_ = false;
  bool wayland_;
};

}  // namespace tesmira
