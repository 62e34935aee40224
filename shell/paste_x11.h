// The X11 half of pasting words over the user's selection ("вставлять
// сразу"): which window gets the paste, whether the user has let go of the
// hot key, the paste keystroke itself, and which clipboard reads are that
// window's. The clipboard is the toolkit's (Qt serves CLIPBOARD on its own
// connection); this object only looks and types, over a connection of its
// own.
//
//   - FocusedWindow is the window with the input focus, or the first one
//     above it that carries WM_CLASS: the application's top-level window,
//     whichever of its child windows holds the focus.
//   - A terminal does not replace a selection on Ctrl+V, and some send a
//     control character to whatever runs in them: IsTerminalClass knows the
//     usual ones by either string of WM_CLASS.
//   - The paste keystroke must not merge with keys the user still holds
//     (Ctrl+Alt+Shift+V is no paste), nor come while the hot key is down:
//     its grab sends the whole keyboard to the hot key's client until the
//     key goes up, which may be after the modifiers. WaitForKeysUp reads the
//     keyboard until Shift, Ctrl, Alt, Meta and Super are all up, and every
//     other key that was down when it began.
//   - SendPaste types Ctrl+V through the XTEST extension, by the keycode that
//     gives "v" in the first layout, or in another one when the first has no
//     Latin letters (Russian first): toolkits match shortcuts on that key
//     whichever layout is active.
//   - Every window belongs to the client whose resource-id base it carries,
//     and every client to a process; IsPasteRequest uses that to tell the
//     focused program's read of CLIPBOARD from a clipboard manager's copy.
//   - A program that owned CLIPBOARD may keep its own copy of it after losing
//     it, until it has asked the new owner what it offers (LibreOffice does):
//     a Ctrl+V before that pastes the copy. IsRequestFrom tells that it has
//     asked; OwnerAnswered, after AskOwnerOfPrimary, that it has handled
//     its loss of CLIPBOARD without asking, so it keeps no copy.
//
//   X11Paste paste;
//   const auto target = paste.FocusedWindow();
//   if (target && !IsTerminalClass(target->instance, target->className) &&
//       paste.WaitForKeysUp(1s)) {
//     PutOnClipboard(words);
//     paste.SendPaste();
//     // ...serve CLIPBOARD until a request with IsPasteRequest(request,
//     // target->window) has been answered.
//   }
//
// Without an X server or without XTEST, available() is false and the rest
// does nothing. All calls are made from one thread.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/xcb_connection.h"

namespace tesmira {

// Whether a window whose WM_CLASS reads `instance` and `className` is a
// terminal emulator's (case ignored, either string).
bool IsTerminalClass(std::string_view instance, std::string_view className) noexcept;

class X11Paste {
 public:
  struct Target {
    xcb_window_t window = XCB_NONE;  // the window carrying WM_CLASS
    std::string instance;            // WM_CLASS: the instance name,
    std::string className;           // and the class
  };

  // `display` empty means $DISPLAY. Connects at once; see available().
  explicit X11Paste(std::string display = {});
  ~X11Paste();
  X11Paste(const X11Paste&) = delete;
  X11Paste& operator=(const X11Paste&) = delete;

  // Connected to an X server that has XTEST (connecting again when the
  // server dropped the connection).
  bool available();

  // The focused application window; nothing when the focus is nowhere, on
  // the root window or on a window with no WM_CLASS above it.
  std::optional<Target> FocusedWindow();

  // True once no Shift, Ctrl, Alt, Meta or Super key is down, nor any key
  // that was down at the call (keys pressed since do not count), reading the
  // keyboard every few milliseconds; false when one is still down after
  // `limit`. `idle`, when given, runs between the readings (the caller's
  // event loop, so that the program stays responsive while it waits).
  [[nodiscard]] bool WaitForKeysUp(std::chrono::milliseconds limit,
                                   const std::function<void()>& idle = {});

  // Presses and releases Ctrl+V; false when the keyboard has no key for
  // either or XTEST is missing. The server has the keystroke when this
  // returns.
  [[nodiscard]] bool SendPaste();

  // Whether two windows (or other resources) were made by the same client.
  bool SameClient(std::uint32_t a, std::uint32_t b) const noexcept;
  // Whether they belong to one program: made by the same client, or by two
  // clients of one process on this machine, as the X-Resource extension
  // tells (LibreOffice speaks of the clipboard over a connection of its
  // own). Asks the server, once per client and paste.
  bool SameProgram(std::uint32_t a, std::uint32_t b) const;

  // Whether a SelectionRequest, as Qt receives it for the CLIPBOARD it owns,
  // takes the clipboard's text to `target`'s program: CLIPBOARD, a text
  // format Qt serves (UTF8_STRING, STRING, TEXT, text/plain; not TARGETS,
  // TIMESTAMP or MULTIPLE, nor a format Qt refuses), and a requestor window
  // of the program that made `target` (SameProgram).
  bool IsPasteRequest(const xcb_selection_request_event_t& request,
                      xcb_window_t target) const;
  // Whether a SelectionRequest asks anything of CLIPBOARD (its TARGETS
  // included) for `target`'s program.
  bool IsRequestFrom(const xcb_selection_request_event_t& request,
                     xcb_window_t target) const;

  // The window that owns CLIPBOARD now; XCB_NONE for none.
  xcb_window_t ClipboardOwner();

  // Asks the program that made `target`, when it owns PRIMARY (as it does
  // with text selected), for PRIMARY's TIMESTAMP. A program answers once it
  // has handled every event the server gave it before the question: a
  // SelectionClear for CLIPBOARD sent earlier among them. False when PRIMARY
  // is another program's or nobody's.
  bool AskOwnerOfPrimary(xcb_window_t target);
  // Whether the answer to the last AskOwnerOfPrimary has come; reads what
  // this connection has received and never waits.
  bool OwnerAnswered();

 private:
  bool Connect();
  std::vector<xcb_keycode_t> ModifierKeycodes() const;

  OwnXcbConnection connection_;
  xcb_connection_t* conn_ = nullptr;  // connection_'s, as Connect left it
  xcb_window_t root_ = XCB_NONE;
  std::uint32_t resourceMask_ = 0;
  bool xtest_ = false;
  xcb_atom_t clipboard_ = XCB_NONE;
  std::vector<xcb_atom_t> textTargets_;
  xcb_window_t askingWindow_ = XCB_NONE;  // receives the owner's answer
  xcb_atom_t timestamp_ = XCB_NONE;
  xcb_atom_t answerProperty_ = XCB_NONE;
  bool answered_ = false;
  bool xres_ = false;
  // The process of each client asked about, by resource-id base; -1 for
  // one the server does not know. Forgotten at each FocusedWindow, since a
  // gone client's base may be given to a new one.
  mutable std::vector<std::pair<std::uint32_t, std::int64_t>> processes_;
  std::int64_t ProcessOf(std::uint32_t resource) const;
};

}  // namespace tesmira
