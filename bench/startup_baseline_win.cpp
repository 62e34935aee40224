// The floor for tesmira.exe's start-up time (scripts/bench-start-win.sh): a
// minimal Win32 program whose window has as many controls as tesmira's (33),
// of the same kinds, created the same way (common controls 6 through the same
// manifest, one font set on every control), shown and painted, after which it
// ends at once. It does nothing else: no settings, no date, no words.
//
// Like the start probe (tesmira_start_probe.exe), it writes its peak
// working set to standard output.
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include "app/win/startup_probe.h"

namespace {

struct Child {
  const wchar_t* className;
  const wchar_t* text;
  DWORD style;
  DWORD exStyle;
  int x, y, width, height;
  bool hidden = false;  // the language list is never shown
};

constexpr DWORD kBox = BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;

// Five frames, three labels, four lists, two text fields, two radio buttons,
// sixteen check boxes and a button: 33.
constexpr Child kChildren[] = {
    {L"BUTTON", L" Выбрать дату ", BS_GROUPBOX, 0, 8, 8, 129, 121},
    {L"STATIC", L"День:", SS_LEFT, 0, 19, 38, 30, 13},
    {L"STATIC", L"Месяц:", SS_LEFT, 0, 21, 62, 36, 13},
    {L"STATIC", L"Год:", SS_LEFT, 0, 20, 86, 21, 13},
    {L"COMBOBOX", L"", kList, 0, 72, 36, 57, 221},
    {L"COMBOBOX", L"", kList, 0, 72, 60, 57, 221},
    {L"COMBOBOX", L"", kList, 0, 72, 84, 57, 221},
    {L"BUTTON", L" Ввод даты ", BS_GROUPBOX, 0, 8, 136, 129, 65},
    {L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 16, 164, 113, 21},
    {L"BUTTON", L" Вставка ", BS_GROUPBOX, 0, 144, 8, 121, 105},
    {L"BUTTON", L"добавить дату", kBox, 0, 152, 24, 97, 17},
    {L"BUTTON", L"слово \"Одна\"", kBox, 0, 152, 40, 97, 17},
    {L"BUTTON", L"слово \"года\"", kBox, 0, 152, 56, 97, 17},
    {L"BUTTON", L"точка в конце", kBox, 0, 152, 72, 105, 17},
    {L"BUTTON", L"добавить ноль", kBox, 0, 152, 88, 105, 17},
    {L"BUTTON", L" Окончание числа ", BS_GROUPBOX, 0, 144, 120, 121, 49},
    {L"BUTTON", L"- ое", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 152, 134, 100, 17},
    {L"BUTTON", L"- ого", BS_AUTORADIOBUTTON, 0, 152, 150, 100, 17},
    {L"BUTTON", L"Ввод", BS_PUSHBUTTON | WS_TABSTOP, 0, 144, 172, 121, 37},
    {L"BUTTON", L" Опции ", BS_GROUPBOX, 0, 272, 8, 121, 201},
    {L"BUTTON", L"буфер обмена", kBox, 0, 280, 24, 105, 17},
    {L"BUTTON", L"с заглавной", kBox, 0, 280, 40, 105, 17},
    {L"BUTTON", L"заглавными", kBox, 0, 280, 56, 105, 17},
    {L"BUTTON", L"день числом", kBox, 0, 280, 72, 105, 17},
    {L"BUTTON", L"месяц числом", kBox, 0, 280, 88, 105, 17},
    {L"BUTTON", L"год числом", kBox, 0, 280, 104, 105, 17},
    {L"BUTTON", L"текст в скобки", kBox, 0, 280, 120, 105, 17},
    {L"BUTTON", L"дата в скобки", kBox, 0, 280, 136, 105, 17},
    {L"BUTTON", L"автостарт", kBox, 0, 280, 152, 105, 17},
    {L"BUTTON", L"поверх окон", kBox, 0, 280, 168, 105, 17},
    {L"BUTTON", L"темная тема", kBox, 0, 280, 184, 105, 17},
    {L"EDIT", L"", ES_MULTILINE | ES_AUTOVSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 8, 216, 385, 41},
    {L"COMBOBOX", L"", kList, 0, 312, 204, 89, 221, true},
};
static_assert(sizeof(kChildren) / sizeof(kChildren[0]) == 33);

constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = L"StartupBaseline";
  if (RegisterClassExW(&windowClass) == 0) return 1;

  RECT frame{0, 0, 403, 269};
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  HWND window = CreateWindowExW(0, L"StartupBaseline", L"Baseline", kStyle, 450, 200,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, instance, nullptr);
  if (window == nullptr) return 1;

  LOGFONTW face{};
  face.lfHeight = -11;
  face.lfWeight = FW_NORMAL;
  face.lfCharSet = RUSSIAN_CHARSET;
  lstrcpynW(face.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&face);
  int id = 1001;
  for (const Child& child : kChildren) {
    HWND control =
        CreateWindowExW(child.exStyle, child.className, child.text,
                        WS_CHILD | (child.hidden ? 0u : WS_VISIBLE) | child.style, child.x, child.y,
                        child.width, child.height, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), instance, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }

  ShowWindow(window, showCommand);
  UpdateWindow(window);
  DestroyWindow(window);
  DeleteObject(font);
  return tesmira::ReportPeakWorkingSet();
}
