#include "shell/clipboard_win.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/conversion.h"
#include "shell/clipboard_access_win.h"
#include "shell/debug_log_win.h"
#include "shell/utf_win.h"

namespace tesmira {
namespace {

// How long the clipboard's owner has to show it is alive before a read.
constexpr UINT kOwnerAnswerTimeoutMs = 1000;
// The most of the user's clipboard kept to be put back after a paste.
constexpr std::size_t kKeepLimit = 32 << 20;

// The clipboard open for `owner`, or ClipboardError once it stays busy.
class OpenedOrThrow {
 public:
  explicit OpenedOrThrow(HWND owner) : clipboard_(owner) {
    if (!clipboard_.open()) throw ClipboardError();
  }

 private:
  OpenedClipboard clipboard_;
};

// Formats whose data is no block of memory: GDI objects and handles only
// their owner understands. CF_BITMAP needs no copy: Windows makes it from
// CF_DIB, which is kept.
[[nodiscard]] bool IsHandleFormat(UINT format) noexcept {
  switch (format) {
    case CF_BITMAP:
    case CF_METAFILEPICT:
    case CF_PALETTE:
    case CF_ENHMETAFILE:
    case CF_OWNERDISPLAY:
    case CF_DSPBITMAP:
    case CF_DSPMETAFILEPICT:
    case CF_DSPENHMETAFILE:
      return true;
    default:
      return (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST) ||
             (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST);
  }
}

// "#13" for a standard format, the name for a registered one.
std::string FormatName(UINT format) {
  if (format >= 0xC000) {
    wchar_t name[256] = {};
    const int length = GetClipboardFormatNameW(format, name, 256);
    if (length > 0) return Utf8FromWide({name, static_cast<std::size_t>(length)});
  }
  std::string name(1, '#');
  name += std::to_string(format);
  return name;
}

UINT FormatOf(const std::string& name) {
  if (!name.empty() && name[0] == '#') return static_cast<UINT>(std::stoul(name.substr(1)));
  return RegisterClipboardFormatW(WideFromUtf8(name).c_str());
}

// A program that offered its text for later and then hung would hold a read
// up while Windows waits for it to render: asked first, it must answer
// within the bound.
void CheckOwnerAnswers() {
  HWND holder = GetClipboardOwner();
  if (holder == nullptr) return;
  DWORD holderProcess = 0;
  GetWindowThreadProcessId(holder, &holderProcess);
  DWORD_PTR ignored = 0;
  if (holderProcess != GetCurrentProcessId() &&
      SendMessageTimeoutW(holder, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                          kOwnerAnswerTimeoutMs, &ignored) == 0) {
    LogWin32Error(L"SendMessageTimeoutW clipboard owner", GetLastError());
    throw ClipboardError();
  }
}

// The text of the clipboard this thread has open, at most `maxChars` of it;
// it ends at its terminator, or at the block's end if a careless program
// left that out.
std::string OpenClipboardText(std::size_t maxChars) {
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) return {};
  const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
  if (text == nullptr) return {};
  const std::size_t capacity = std::min<std::size_t>(GlobalSize(data) / sizeof(wchar_t), maxChars);
  std::size_t length = 0;
  while (length < capacity && text[length] != L'\0') ++length;
  std::string utf8 = Utf8FromWide({text, length});
  GlobalUnlock(data);
  return utf8;
}

}  // namespace

SavedClipboard SaveOpenClipboard() {
  SavedClipboard saved;
  std::size_t kept = 0;
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    if (format == CF_BITMAP) continue;
    if (IsHandleFormat(format)) {
      saved.whole = false;
      continue;
    }
    HANDLE data = GetClipboardData(format);
    if (data == nullptr) continue;
    const SIZE_T size = GlobalSize(data);
    kept += size;
    if (kept > kKeepLimit) {
      saved.whole = false;
      break;
    }
    const void* bytes = GlobalLock(data);
    if (bytes == nullptr) continue;
    saved.formats.emplace_back(FormatName(format),
                               std::string(static_cast<const char*>(bytes), size));
    GlobalUnlock(data);
  }
  if (!saved.whole) saved.formats.clear();
  return saved;
}

bool PutSavedOnOpenClipboard(const SavedClipboard& saved) noexcept {
  bool all = true;
  for (const auto& [name, bytes] : saved.formats) {
    try {
      const UINT format = FormatOf(name);
      all = (format != 0 && PutOnOpenClipboard(format, bytes.data(), bytes.size())) && all;
    } catch (const std::exception&) {
      all = false;
    }
  }
  return all;
}

std::string WinClipboard::ReadText() {
  CheckOwnerAnswers();
  OpenedOrThrow clipboard(owner_ ? owner_() : nullptr);
  // Of a whole document only as much is read as tells that it is longer
  // than a date.
  return OpenClipboardText(kLongestDateText + 1);
}

SavedClipboard WinClipboard::Save() {
  CheckOwnerAnswers();
  OpenedOrThrow clipboard(owner_ ? owner_() : nullptr);
  SavedClipboard saved = SaveOpenClipboard();
  saved.text = OpenClipboardText(SIZE_MAX);  // all of it: it may be put back alone
  return saved;
}

void WinClipboard::Restore(const SavedClipboard& saved) {
  if (saved.formats.empty() || !saved.whole) {
    WriteText(saved.text);
    return;
  }
  OpenedOrThrow clipboard(owner_ ? owner_() : nullptr);
  if (!EmptyClipboard()) {
    LogWin32Error(L"EmptyClipboard", GetLastError());
    throw ClipboardError();
  }
  (void)PutSavedOnOpenClipboard(saved);
}

void WinClipboard::WriteText(std::string_view text) {
  const std::wstring wide = WideFromUtf8(text);
  ClipboardMemory unicodeText(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  if (!unicodeText.valid()) throw std::runtime_error("Out of memory for the clipboard");

  OpenedOrThrow clipboard(owner_ ? owner_() : nullptr);
  if (!EmptyClipboard()) {
    LogWin32Error(L"EmptyClipboard", GetLastError());
    throw ClipboardError();
  }
  if (!unicodeText.HandTo(CF_UNICODETEXT)) throw ClipboardError();
  PutTextLocaleOnOpenClipboard();
}

}  // namespace tesmira
