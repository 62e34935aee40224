// The selection of the window the user is working in, for the selection hot
// key (Ctrl+Alt+Shift+F10 unless the settings say otherwise): Capture copies
// it to the clipboard, Replace pastes the words over it ("вставлять сразу").
//
// Capture tries two ways, the second only when the first changed nothing:
//
//  1. WM_COPY to the window under the mouse pointer. Edit and rich-edit
//     controls, list views and most classic Win32 controls answer it at once;
//     the send gives up after half a second, so a hung program cannot hang
//     this one.
//  2. The copy keystroke to the foreground window, for programs that ignore
//     WM_COPY (browsers, word processors, anything drawing its own text).
//     It is sent once the user has let go of Ctrl, Alt, Shift and Win, since
//     the held hot-key modifiers would turn it into another shortcut.
//
// Whether something arrived is told by the clipboard's sequence number, which
// every change of the clipboard's content increases. When neither way changed
// it, Capture gives nothing and the clipboard is left as it was: what it held
// before is not the user's selection.
//
// Replace sends nothing to a console or terminal (Ctrl+V does not replace a
// marked text there and may run what it types), to this program's own
// windows, or while the user keeps holding a modifier for about a second.
// Otherwise the words go on the clipboard by delayed rendering: a hidden
// message-only window owns the clipboard and puts CF_UNICODETEXT there empty,
// with CF_LOCALE 0x0419 and the "ExcludeClipboardContentFromMonitorProcessing"
// mark, so clipboard history and clipboard managers leave the passing words
// alone. Then Ctrl+V goes to the foreground window. The first program to read
// the text makes Windows send WM_RENDERFORMAT to the hidden window, which only
// then writes the words; a read counts as the paste when the reader's open
// clipboard window belongs to the foreground window's process (or it opened
// the clipboard with no window), not when a clipboard manager of another
// process asks. Wine 8 sends WM_RENDERFORMAT across processes as Windows does.
//
// After the paste's read (within 2 s) and once the reader has closed the
// clipboard again, the clipboard gets the text it held before back, as
// ordinary text; with none before, it keeps the words. Without a read in
// time, the words are written for good and the old text is not put back: a
// late paste then still inserts the words, also after this program has ended.
// Either way nothing is left for this program to render.
//
// While waiting, messages sent to this thread are handled (a program emptying
// the clipboard sends WM_DESTROYCLIPBOARD to the clipboard's owner, often
// this program's window, and waits for the answer; WM_RENDERFORMAT is sent
// too); posted messages, the next WM_HOTKEY among them, wait for the message
// loop.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "window/platform.h"

namespace tesmira {

class WinSelection final : public Selection {
 public:
  // Capture reads what it copied from `clipboard`, which outlives this.
  explicit WinSelection(Clipboard& clipboard);
  ~WinSelection() override;
  WinSelection(const WinSelection&) = delete;
  WinSelection& operator=(const WinSelection&) = delete;

  // The clipboard's text once the selection has been copied there.
  [[nodiscard]] std::optional<std::string> Capture() override;
  [[nodiscard]] Pasted Replace(std::string_view words, const SavedClipboard& previous) override;

 private:
  // The hidden window that serves the delayed words; made at the first
  // paste, on the thread that pastes.
  class PasteWindow;
  bool CopyToClipboard();

  Clipboard& clipboard_;
  std::unique_ptr<PasteWindow> pasteWindow_;
};

}  // namespace tesmira
