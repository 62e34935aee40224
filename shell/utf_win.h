// Text crosses the program's interfaces as UTF-8 and becomes UTF-16 only at a
// W call of the Windows API. These two functions are that crossing.
//
//   SetWindowTextW(hwnd, WideFromUtf8("Ввод").c_str());
//
// Invalid input does not fail: an ill-formed UTF-8 sequence or a lone UTF-16
// surrogate turns into U+FFFD, as Windows' own converters do.
#pragma once

#include <string>
#include <string_view>

namespace tesmira {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace tesmira
