#include "shell/clipboard_win.h"

#include <cstring>
#include <stdexcept>

#include "base/unique_resource.h"
#include "shell/debug_log_win.h"
#include "shell/utf_win.h"

namespace tesmira {
namespace {

constexpr int kOpenAttempts = 10;
constexpr DWORD kOpenRetryDelayMs = 50;
constexpr LCID kRussianLocale = 0x0419;

// OpenClipboard fails with ERROR_ACCESS_DENIED while another program (a
// clipboard manager, a remote-desktop client) has it open; that lasts
// milliseconds, so wait a little and try again.
[[nodiscard]] bool OpenClipboardPatiently(HWND owner) noexcept {
  for (int attempt = 1;; ++attempt) {
    if (OpenClipboard(owner)) return true;
    if (attempt == kOpenAttempts) {
      LogWin32Error(L"OpenClipboard", GetLastError());
      return false;
    }
    Sleep(kOpenRetryDelayMs);
  }
}

class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner) {
    if (!OpenClipboardPatiently(owner)) throw ClipboardError();
  }
  ~OpenedClipboard() { CloseClipboard(); }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
};

// Movable global memory, the only kind SetClipboardData accepts. Owned here
// until the clipboard takes it.
struct GlobalMemoryTraits {
  using Handle = HGLOBAL;
  static Handle Invalid() noexcept { return nullptr; }
  static bool IsValid(Handle memory) noexcept { return memory != nullptr; }
  static bool Close(Handle memory) noexcept { return GlobalFree(memory) == nullptr; }
};

class GlobalMemory {
 public:
  GlobalMemory(const void* data, std::size_t bytes) : memory_(GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (!memory_.valid()) throw std::runtime_error("Out of memory for the clipboard");
    void* target = GlobalLock(memory_.get());
    std::memcpy(target, data, bytes);
    GlobalUnlock(memory_.get());
  }

  // After a successful SetClipboardData the system owns the memory.
  [[nodiscard]] bool HandTo(UINT format) noexcept {
    if (SetClipboardData(format, memory_.get()) == nullptr) {
      LogWin32Error(L"SetClipboardData", GetLastError());
      return false;
    }
    (void)memory_.release();
    return true;
  }

 private:
  UniqueResource<GlobalMemoryTraits> memory_;
};

}  // namespace

std::string WinClipboard::ReadText() {
  OpenedClipboard clipboard(owner_ ? owner_() : nullptr);
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) return {};
  const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
  if (text == nullptr) return {};
  // The text ends at its terminator, or at the block's end if a careless
  // program left that out.
  const std::size_t capacity = GlobalSize(data) / sizeof(wchar_t);
  std::size_t length = 0;
  while (length < capacity && text[length] != L'\0') ++length;
  std::string utf8 = Utf8FromWide({text, length});
  GlobalUnlock(data);
  return utf8;
}

void WinClipboard::WriteText(std::string_view text) {
  const std::wstring wide = WideFromUtf8(text);
  GlobalMemory unicodeText(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  const LCID locale = kRussianLocale;
  GlobalMemory localeData(&locale, sizeof(locale));

  OpenedClipboard clipboard(owner_ ? owner_() : nullptr);
  if (!EmptyClipboard()) {
    LogWin32Error(L"EmptyClipboard", GetLastError());
    throw ClipboardError();
  }
  if (!unicodeText.HandTo(CF_UNICODETEXT)) throw ClipboardError();
  // Without the locale the text is still there; only the ANSI view may suffer.
  (void)localeData.HandTo(CF_LOCALE);
}

}  // namespace tesmira
