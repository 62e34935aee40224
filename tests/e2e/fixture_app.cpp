// A small window that looks, to the end-to-end harness, like the real program:
// caption "Tesmira 1.03", a text field, a result box, a check box, a list and a
// button, with the real program's control identifiers. It lets the harness test
// itself without tesmira.exe.
//
// Behaviour: the text field starts with [Options] input= from the settings file
// beside the executable. The button (or Enter) copies the text field into the
// result box and, with the check box ticked, onto the clipboard; an empty text
// field shows a message box instead. Closing writes [Options] input= and closed=1.
#include <windows.h>

#include <string>

#include "window/control_ids.h"
#include "window/option_table.h"

namespace {

using namespace tesmira;

constexpr wchar_t kCaption[] = L"Tesmira 1.03";

std::wstring IniPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring ini = path;
  return ini.substr(0, ini.find_last_of(L'.')) + L".ini";
}

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  const int len = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(len));
  return text;
}

HWND Add(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y,
         int w, int h) {
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

void PutOnClipboard(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    CopyMemory(GlobalLock(mem), text.c_str(), bytes);
    GlobalUnlock(mem);
    if (SetClipboardData(CF_UNICODETEXT, mem) == nullptr) GlobalFree(mem);
  }
  CloseClipboard();
}

void Convert(HWND hwnd) {
  const std::wstring input = TextOf(GetDlgItem(hwnd, kIdEditInput));
  if (input.empty()) {
    MessageBoxW(hwnd, L"Введите дату", kCaption, MB_OK);
    return;
  }
  SetWindowTextW(GetDlgItem(hwnd, kIdMemoText), input.c_str());
  if (SendMessageW(GetDlgItem(hwnd, OptionBox(&OptionSet::clipboard)), BM_GETCHECK, 0, 0) ==
      BST_CHECKED) {
    PutOnClipboard(hwnd, input);
  }
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      wchar_t input[256] = {};
      GetPrivateProfileStringW(L"Options", L"input", L"", input, 256, IniPath().c_str());
      Add(hwnd, L"EDIT", input, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kIdEditInput, 10, 10, 200,
          24);
      Add(hwnd, L"BUTTON", L"Преобразовать", WS_TABSTOP | BS_DEFPUSHBUTTON, kIdButtonConvert, 220,
          10, 120, 26);
      HWND check = Add(hwnd, L"BUTTON", L"буфер обмена", WS_TABSTOP | BS_AUTOCHECKBOX,
                       OptionBox(&OptionSet::clipboard), 10, 44, 160, 22);
      SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
      HWND combo = Add(hwnd, L"COMBOBOX", L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                       kIdCmbDay, 180, 44, 60, 200);
      for (const wchar_t* day : {L"1", L"2", L"13"}) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(day));
      }
      SendMessageW(combo, CB_SETCURSEL, 2, 0);
      Add(hwnd, L"EDIT", L"", WS_BORDER | ES_READONLY | ES_MULTILINE, kIdMemoText, 10, 76, 330, 60);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == kIdButtonConvert || LOWORD(wp) == IDOK) Convert(hwnd);
      return 0;
    case WM_CLOSE: {
      const std::wstring ini = IniPath();
      const std::wstring input = TextOf(GetDlgItem(hwnd, kIdEditInput));
      WritePrivateProfileStringW(L"Options", L"input", input.c_str(), ini.c_str());
      WritePrivateProfileStringW(L"Options", L"closed", L"1", ini.c_str());
      DestroyWindow(hwnd);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = L"TesmiraE2EFixture";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, kCaption, WS_OVERLAPPEDWINDOW, 100, 100, 370,
                              190, nullptr, nullptr, instance, nullptr);
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Gives the window dialog keys: Tab between controls, Enter for the default button.
    if (IsDialogMessageW(hwnd, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
