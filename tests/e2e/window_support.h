// Helpers shared by the end-to-end tests of the main window: the expected
// words of a date (from the engine, for today's date, which a test cannot
// spell out in advance), the clipboard's other formats, pixels of the screen,
// window pictures, and the keyboard way of picking in a drop-down list.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/conversion.h"
#include "tests/e2e/app_driver.h"
#include "window/control_ids.h"
#include "window/option_table.h"

namespace tesmira::e2e {

inline std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

inline std::string NarrowFromWide(std::wstring_view text, UINT codePage) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

// The words the program shows for a typed date with its options on a first
// start ("буфер обмена" and "слово \"года\""), made by the engine itself.
inline std::wstring DefaultWordsOf(std::string_view typedDate, Ending ending = Ending::Neuter) {
  ConversionState state;
  state.inputSource = InputSource::TextField;
  state.ending = ending;
  const ConversionResult result =
      ConvertDate(state, {.text = typedDate, .options = DefaultOutputOptions()});
  return WideFromUtf8(result.text);
}

inline SYSTEMTIME LocalToday() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return now;
}

// The clipboard's locale (CF_LOCALE), if it has one.
inline std::optional<LCID> ClipboardLocale() {
  const std::optional<std::string> bytes = ClipboardData(CF_LOCALE);
  if (!bytes || bytes->size() < sizeof(LCID)) return std::nullopt;
  LCID locale = 0;
  std::memcpy(&locale, bytes->data(), sizeof locale);
  return locale;
}

// The clipboard as a program that reads only ANSI text sees it (CF_TEXT).
inline std::optional<std::string> ClipboardAnsiText() {
  std::optional<std::string> text = ClipboardData(CF_TEXT);
  if (text) text->resize(std::strlen(text->c_str()));  // up to its terminator
  return text;
}

// The dark theme's grey, and two points to look for it (96-DPI client pixels):
// the window's own background right of the "Опции" frame, and the inside of
// the result box below its one line of text.
inline constexpr COLORREF kDarkGrey = RGB(128, 128, 128);
inline constexpr POINT kWindowBackground{398, 100};
inline constexpr POINT kResultBoxInside{380, 250};

// The control that has the keyboard focus in the program's thread.
inline HWND FocusedControl(const AppDriver& app) { return FocusOf(app.window()); }

inline DWORD ExStyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
}

// The colour on the screen at a point of the main window's client area, given
// in 96-DPI pixels (the window is 403 pixels wide at 96 DPI and scales with it).
inline COLORREF ClientPixel(HWND hwnd, POINT clientPoint96) {
  RECT client{};
  GetClientRect(hwnd, &client);
  POINT clientPoint{MulDiv(clientPoint96.x, client.right, 403),
                    MulDiv(clientPoint96.y, client.right, 403)};
  ClientToScreen(hwnd, &clientPoint);
  HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, clientPoint.x, clientPoint.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

// Saves what the screen shows of a window, frame included, as a 24-bit BMP.
inline bool SaveWindowPicture(HWND hwnd, const std::wstring& bmpPath) {
  RECT rect{};
  return GetWindowRect(hwnd, &rect) && AppDriver::SaveScreenRect(rect, bmpPath);
}

// Picks an item of a closed drop-down list the way a user does from the
// keyboard: focus on the list, then the arrow keys, one item per press (each
// press is a pick of its own, as it is for the user).
inline bool PickWithKeys(AppDriver& app, int id, int index) {
  if (!app.Focus(id)) return false;
  for (int guard = 0; guard < 400; ++guard) {
    const int current = app.ComboIndex(id);
    if (current == index) return true;
    if (current == CB_ERR) return false;
    if (!app.PressKey(current < index ? VK_DOWN : VK_UP)) return false;
  }
  return false;
}

// Types a date into the text field and presses Enter.
inline bool TypeAndEnter(AppDriver& app, std::wstring_view text) {
  return app.ReplaceText(kIdEditInput, text) && app.PressKey(VK_RETURN);
}

// The settings file a test starts from: the section and the given lines.
inline std::string IniWith(std::initializer_list<std::string_view> lines) {
  std::string ini = "[Options]\r\n";
  for (std::string_view line : lines) {
    ini.append(line);
    ini.append("\r\n");
  }
  return ini;
}

}  // namespace tesmira::e2e
