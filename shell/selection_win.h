// Copies the selection of the window the user is working in to the clipboard,
// for Ctrl+Alt+Shift+F10.
//
// Two ways are tried, the second only when the first changed nothing:
//
//  1. WM_COPY to the window under the mouse pointer. Edit and rich-edit
//     controls, list views and most classic Win32 controls answer it at once;
//     the send gives up after half a second, so a hung program cannot hang
//     this one.
//  2. The copy keystroke to the foreground window, for programs that ignore
//     WM_COPY (browsers, word processors, anything drawing its own text).
//     It is sent once the user has let go of Ctrl, Alt and Shift, since the
//     held hot-key modifiers would turn it into another shortcut.
//
// Whether something arrived is told by the clipboard's sequence number, which
// every change of the clipboard's content increases. When neither way changed
// it, CaptureSelection is false and the clipboard is left as it was: what it
// held before is not the user's selection.
//
// While waiting, messages sent to this thread are handled (a program emptying
// the clipboard sends WM_DESTROYCLIPBOARD to the clipboard's owner, often
// this program's window, and waits for the answer); posted messages, the next
// WM_HOTKEY among them, wait for the message loop.
#pragma once

#include "window/platform.h"

namespace tesmira {

class WinSelection final : public Selection {
 public:
  [[nodiscard]] bool Capture() override;
  [[nodiscard]] Pasted Replace(std::string_view words, std::string_view previous) override;
};

}  // namespace tesmira
