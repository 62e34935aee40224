/*
 * Converts text in two passes each way: Windows first reports the length needed, then fills a
 * string of exactly that size.
 */
#include "shell/utf_win.h"

#include <windows.h>

#include <climits>

namespace tesmira {

std::wstring WideFromUtf8(std::string_view utf8) {
  // Windows treats a zero length as an error and counts in int, so such input ends here, as an
  // empty string.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int inLength = static_cast<int>(utf8.size());
  // The explicit length keeps a terminator out of the count: the 8 bytes of "Ввод" give 4.
  const int outLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLength, nullptr, 0);
  if (outLength <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(outLength), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLength, wide.data(), outLength);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int inLength = static_cast<int>(wide.size());
  const int outLength =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLength, nullptr, 0, nullptr, nullptr);
  if (outLength <= 0) return {};
  std::string utf8(static_cast<std::size_t>(outLength), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLength, utf8.data(), outLength, nullptr, nullptr);
  return utf8;
}

}  // namespace tesmira
