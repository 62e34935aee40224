// The Windows clipboard as the window logic's Clipboard.
//
// Text goes on the clipboard as CF_UNICODETEXT together with CF_LOCALE
// 0x0419 (Russian). Windows synthesises CF_TEXT and CF_OEMTEXT on demand from
// the Unicode text using the code page of CF_LOCALE, so a program that still
// reads ANSI text gets correct Windows-1251 whatever the keyboard layout or
// the system's language; without CF_LOCALE it would get question marks on a
// system whose ANSI code page is not 1251.
//
// Another program may hold the clipboard open for a moment; opening is tried
// for up to a second (shell/clipboard_access_win.h) before ClipboardError.
// The clipboard is emptied only once it is open, so a failed write leaves the
// old content in place.
#pragma once

#include <windows.h>

#include <functional>

#include "window/platform.h"

namespace tesmira {

class WinClipboard final : public Clipboard {
 public:
  // `owner` names the window that owns what this program puts on the
  // clipboard. It is asked at each use: the accessor is made before the
  // window exists, and opening with no owner would make SetClipboardData fail.
  explicit WinClipboard(std::function<HWND()> owner) : owner_(std::move(owner)) {}

  std::string ReadText() override;
  void WriteText(std::string_view text) override;
  // Every format whose data is a block of memory (text, RTF, HTML, DIB
  // pictures, a program's registered formats), up to 32 MB in all. Formats
  // held as GDI objects or private handles (metafiles, palettes) cannot be
  // copied: with one of them the content is not whole.
  SavedClipboard Save() override;
  void Restore(const SavedClipboard& saved) override;

 private:
  std::function<HWND()> owner_;
};

// On a clipboard this thread has open: what Save keeps, and putting it back
// after EmptyClipboard (false when a format could not be set).
SavedClipboard SaveOpenClipboard();
[[nodiscard]] bool PutSavedOnOpenClipboard(const SavedClipboard& saved) noexcept;

}  // namespace tesmira
