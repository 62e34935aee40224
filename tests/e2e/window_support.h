// Helpers shared by the end-to-end tests of the main window: the expected
// words of a date (from the engine, for today's date, which a test cannot
// spell out in advance), the clipboard's other formats, pixels of the screen,
// window pictures, a monitor's DPI change as Windows tells it and the places
// and text heights to check after it, and the keyboard way of picking in a
// drop-down list.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/conversion.h"
#include "tests/e2e/app_driver.h"
#include "window/control_ids.h"
#include "window/controls.h"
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

// What Windows sends a per-monitor aware window that moves from a monitor of
// `from` DPI to one of `to`: WM_DPICHANGED with the window's rectangle scaled
// by to/from as the suggestion, at the same top-left corner. Wine 8 sends no
// WM_DPICHANGED itself. It passes the message's lParam to another process as
// it is, so the suggested rectangle is written into the program's memory.
inline bool SendDpiChanged(HANDLE process, HWND window, UINT from, UINT to) {
  RECT suggested{};
  if (!GetWindowRect(window, &suggested)) return false;
  const int num = static_cast<int>(to);
  const int den = static_cast<int>(from);
  suggested.right = suggested.left + MulDiv(suggested.right - suggested.left, num, den);
  suggested.bottom = suggested.top + MulDiv(suggested.bottom - suggested.top, num, den);
  void* remote = VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT, PAGE_READWRITE);
  if (remote == nullptr) return false;
  DWORD_PTR ignored = 0;
  const bool sent =
      WriteProcessMemory(process, remote, &suggested, sizeof suggested, nullptr) &&
      SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(to, to),
                          reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 5000, &ignored);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  return sent;
}

// A 96-DPI place scaled to `dpi`, as the program scales it.
inline RECT ScaledPlace(const Rect96& place, UINT dpi) {
  auto scale = [dpi](int pixels) { return MulDiv(pixels, static_cast<int>(dpi), 96); };
  return {scale(place.x), scale(place.y), scale(place.x) + scale(place.width),
          scale(place.y) + scale(place.height)};
}

// A child window's rectangle in its parent's client area.
inline RECT PlaceInParent(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Whether two rectangles agree within a pixel on each side.
inline bool NearlyEqual(const RECT& a, const RECT& b) {
  return std::abs(a.left - b.left) <= 1 && std::abs(a.top - b.top) <= 1 &&
         std::abs(a.right - b.right) <= 1 && std::abs(a.bottom - b.bottom) <= 1;
}
inline std::string Describe(const RECT& r) {
  char text[64];
  std::snprintf(text, sizeof text, "{%ld, %ld, %ld, %ld}", r.left, r.top, r.right, r.bottom);
  return text;
}

// A 32-bit picture in memory, with a device context to draw into it.
class Picture {
 public:
  Picture(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (bitmap_ != nullptr) old_ = SelectObject(dc_, bitmap_);
  }
  ~Picture() {
    if (bitmap_ != nullptr) {
      SelectObject(dc_, old_);
      DeleteObject(bitmap_);
    }
    DeleteDC(dc_);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  HDC dc() const { return bitmap_ != nullptr ? dc_ : nullptr; }
  // How many rows hold what is drawn: from the first with a pixel unlike the
  // bottom-right corner to the last.
  int InkRows() const {
    if (bits_ == nullptr || width_ <= 0 || height_ <= 0) return 0;
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits_);
    const std::uint32_t background = pixels[height_ * width_ - 1];
    int first = -1;
    int last = -1;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (pixels[y * width_ + x] == background) continue;
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
    return first < 0 ? 0 : last - first + 1;
  }

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

// How many rows of a control's client area, as the screen shows it, hold its
// text (see Picture::InkRows).
inline int InkHeight(HWND control) {
  RECT client{};
  GetClientRect(control, &client);
  POINT origin{0, 0};
  ClientToScreen(control, &origin);
  Picture picture(client.right, client.bottom);
  if (picture.dc() == nullptr) return 0;
  HDC screen = GetDC(nullptr);
  BitBlt(picture.dc(), 0, 0, client.right, client.bottom, screen, origin.x, origin.y, SRCCOPY);
  ReleaseDC(nullptr, screen);
  return picture.InkRows();
}

// The same for the control's text on one line in the window's font (its face
// in the height the window asks for at `dpi`), drawn here.
inline int InkHeightInFont(HWND control, UINT dpi) {
  RECT client{};
  GetClientRect(control, &client);
  Picture picture(client.right, client.bottom);
  if (picture.dc() == nullptr) return 0;
  const std::wstring face = WideFromUtf8(kMainWindowInfo.fontFace);
  HFONT font = CreateFontW(MulDiv(kMainWindowInfo.fontHeight96, static_cast<int>(dpi), 96), 0, 0, 0,
                           FW_NORMAL, FALSE, FALSE, FALSE, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
  FillRect(picture.dc(), &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ old = SelectObject(picture.dc(), font);
  SetTextColor(picture.dc(), RGB(0, 0, 0));
  SetBkMode(picture.dc(), TRANSPARENT);
  const std::wstring text = AppDriver::TextOf(control);
  DrawTextW(picture.dc(), text.c_str(), static_cast<int>(text.size()), &client,
            DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(picture.dc(), old);
  DeleteObject(font);
  return picture.InkRows();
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
