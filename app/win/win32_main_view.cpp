#include "app/win/win32_main_view.h"

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/win/dpi_win.h"
#include "app/win/hot_key_dialog_win.h"
#include "app/win/resource.h"
#include "base/version.h"
#include "shell/debug_log_win.h"
#include "shell/utf_win.h"
#include "window/controls.h"

namespace tesmira {
namespace {

static_assert(kMainWindowInfo.caption == kAppTitle);

// A drop-down list's height on creation includes its open list; the place in
// the table is the closed field only.
constexpr int kDropDownListHeight96 = 200;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowExStyle = 0;
constexpr UINT_PTR kSubclassId = 1;
// Watches the function key of an accepted hot key until it is released.
constexpr UINT_PTR kHotKeyReleaseTimer = 1;
constexpr UINT kHotKeyReleasePollMs = 15;
// Saves the settings a moment after the last change.
constexpr UINT_PTR kSaveTimer = 2;

COLORREF DarkColour() noexcept {
  const Rgb c = kMainWindowInfo.darkColour;
  return RGB(c.red, c.green, c.blue);
}

// Without the per-monitor DPI functions the whole desktop has one DPI, the
// one the screen's device context reports.
UINT WindowDpi(HWND hwnd) noexcept {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  if (getDpiForWindow != nullptr) {
    const UINT dpi = getDpiForWindow(hwnd);
    if (dpi != 0) return dpi;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

struct ClassAndStyle {
  const wchar_t* className;
  DWORD style;
  DWORD exStyle;
};

ClassAndStyle Win32ClassOf(const ControlInfo& info) noexcept {
  const DWORD tabStop = info.tabOrder >= 0 ? WS_TABSTOP : 0;
  switch (info.kind) {
    case ControlKind::GroupBox:
    case ControlKind::RadioGroup:
      return {L"BUTTON", BS_GROUPBOX, 0};
    case ControlKind::RadioButton:
      // The first item opens the group the arrow keys move in.
      return {L"BUTTON", BS_AUTORADIOBUTTON | (info.tabOrder == 0 ? WS_GROUP | WS_TABSTOP : 0u), 0};
    case ControlKind::Label:
      return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
    case ControlKind::DropDownList:
      return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP | tabStop, 0};
    case ControlKind::Edit:
      return {L"EDIT", ES_AUTOHSCROLL | WS_GROUP | tabStop, WS_EX_CLIENTEDGE};
    case ControlKind::Memo:
      // Word-wrapped, Enter starts a new line; the user may edit the result.
      return {L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_GROUP | tabStop,
              WS_EX_CLIENTEDGE};
    case ControlKind::CheckBox:
      return {L"BUTTON", BS_AUTOCHECKBOX | WS_GROUP | tabStop, 0};
    case ControlKind::PushButton:
      return {L"BUTTON", BS_PUSHBUTTON | WS_GROUP | tabStop, 0};
  }
  return {L"STATIC", 0, 0};
}

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

std::wstring ComboItemText(HWND combo, LRESULT index) {
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// GetWindowPlacement gives workspace coordinates for ordinary top-level
// windows: relative to the work area, which starts right of or below a
// taskbar docked at the left or top. Screen = workspace + that offset.
POINT WorkspaceOffset(const RECT& rect) noexcept {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &monitor)) return {0, 0};
  return {monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top};
}

}  // namespace

Win32MainView::~Win32MainView() {
  logic_ = nullptr;  // the logic may be gone already; destruction raises notifications
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (font_ != nullptr) DeleteObject(font_);
  if (darkBrush_ != nullptr) DeleteObject(darkBrush_);
}

bool Win32MainView::Create() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &Win32MainView::WindowProc;
  windowClass.hInstance = instance_;
  windowClass.hIcon = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(IDI_TESMIRA), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_TESMIRA),
                                                      IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                      GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = kMainWindowClass;
  if (RegisterClassExW(&windowClass) == 0) {
    LogWin32Error(L"RegisterClassExW", GetLastError());
    return false;
  }
  darkBrush_ = CreateSolidBrush(DarkColour());

  const std::wstring caption = WideFromUtf8(kMainWindowInfo.caption);
  // The real size follows in WM_CREATE, once the window's DPI is known.
  if (CreateWindowExW(kWindowExStyle, kMainWindowClass, caption.c_str(), kWindowStyle,
                      CW_USEDEFAULT, CW_USEDEFAULT, kMainWindowInfo.clientWidth96,
                      kMainWindowInfo.clientHeight96, nullptr, nullptr, instance_,
                      this) == nullptr) {
    LogWin32Error(L"CreateWindowExW", GetLastError());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Window procedure

LRESULT CALLBACK Win32MainView::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                           LPARAM lParam) noexcept {
  Win32MainView* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<Win32MainView*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<Win32MainView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  // Failures stop here: a C++ exception must not unwind through the system's
  // code that called us.
  try {
    return self->HandleMessage(message, wParam, lParam);
  } catch (const std::exception& failure) {
    self->ReportFailure(failure.what());
  } catch (...) {
    self->ReportFailure("Unexpected failure");
  }
  return 0;
}

LRESULT Win32MainView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return FormCreate();
    case WM_COMMAND:
      FormCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return FormControlColor(message, wParam, lParam);
    case WM_ERASEBKGND:
      return FormEraseBackground(reinterpret_cast<HDC>(wParam));
    case WM_LBUTTONUP:
      FormLeftButtonUp({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return 0;
    case WM_ACTIVATE:
      FormActivate(LOWORD(wParam) != WA_INACTIVE, HIWORD(wParam) != 0);
      return 0;
    case WM_SETFOCUS:
      FormSetFocus();
      return 0;
    case WM_DPICHANGED:
      FormDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_SYSCOMMAND:
      // The title-bar button and the system menu's "Minimise".
      if ((wParam & 0xFFF0) == SC_MINIMIZE && MinimizeToTray()) return 0;
      if ((wParam & 0xFFF0) == kSysCmdHotKeys) {
        if (logic_ != nullptr) logic_->PmHotKeysClick();
        return 0;
      }
      return DefWindowProcW(hwnd_, message, wParam, lParam);
    case WM_SIZE:
      // Minimised by other means (Win+M, another program's ShowWindow).
      if (wParam == SIZE_MINIMIZED && IsWindowVisible(hwnd_)) (void)MinimizeToTray();
      return 0;
    case WM_HOTKEY:
      HotKeyPressed(wParam, HIWORD(lParam));
      return 0;
    case WM_TIMER:
      TimerElapsed(wParam);
      return 0;
    case kMsgTrayIcon:
      TrayIconNotify(wParam, lParam);
      return 0;
    case kMsgRestoreRequest:
      Restore();
      return 0;
    case WM_EXITSIZEMOVE:
      // The user has dragged the window somewhere (or moved it with the
      // keyboard through the system menu).
      if (logic_ != nullptr) logic_->FormMoved();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;  // nothing to ask the user: the settings are saved as it ends
    case WM_ENDSESSION:
      // Logoff or shutdown: the process ends once this returns, without
      // WM_CLOSE or WM_DESTROY.
      if (wParam != FALSE && logic_ != nullptr) logic_->SessionEnding();
      return 0;
    case WM_CLOSE:
      FormClose();
      return 0;
    case WM_DESTROY:
      FormDestroy();
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      return 0;
    default:
      if (message == WinTrayIcon::TaskbarCreatedMessage()) {
        tray_.Readd();
        return 0;
      }
      return DefWindowProcW(hwnd_, message, wParam, lParam);
  }
}

// The text field: Enter converts, every key selects the text field as the
// source, a mouse click is EditInputClick.
LRESULT CALLBACK Win32MainView::EditInputProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR, DWORD_PTR self) noexcept {
  auto* view = reinterpret_cast<Win32MainView*>(self);
  switch (message) {
    case WM_GETDLGCODE:
      // IsDialogMessage would turn Enter into an IDOK command for the
      // window; ask for it here instead.
      if (lParam != 0) {
        const auto* keyMessage = reinterpret_cast<const MSG*>(lParam);
        if (keyMessage->message == WM_KEYDOWN && keyMessage->wParam == VK_RETURN) {
          return DefSubclassProc(hwnd, message, wParam, lParam) | DLGC_WANTALLKEYS;
        }
      }
      break;
    case WM_KEYDOWN:
      if (view->logic_ != nullptr) view->logic_->EditInputKeyDown(wParam == VK_RETURN);
      break;
    case WM_CHAR:
      if (wParam == L'\r' || wParam == L'\n') return 0;  // a one-line edit would beep
      break;
    case WM_LBUTTONUP: {
      const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
      if (view->logic_ != nullptr) view->logic_->EditInputClick();
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, &Win32MainView::EditInputProc, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// The result box: a double click selects all of it; Tab leaves it.
LRESULT CALLBACK Win32MainView::MemoTextProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                             UINT_PTR, DWORD_PTR self) noexcept {
  auto* view = reinterpret_cast<Win32MainView*>(self);
  switch (message) {
    case WM_GETDLGCODE: {
      LRESULT code = DefSubclassProc(hwnd, message, wParam, lParam);
      const auto* keyMessage = reinterpret_cast<const MSG*>(lParam);
      if (keyMessage != nullptr && keyMessage->message == WM_KEYDOWN &&
          keyMessage->wParam == VK_TAB) {
        code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
      }
      return code;
    }
    case WM_LBUTTONDBLCLK: {
      const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
      if (view->logic_ != nullptr) view->logic_->MemoTextDblClick();
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, &Win32MainView::MemoTextProc, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Message handlers

LRESULT Win32MainView::FormCreate() {
  dpi_ = WindowDpi(hwnd_);
  CreateControls();
  AddSystemMenuItem();
  RebuildFont();
  LayOut();
  SizeToClient();
  if (logic_ != nullptr) logic_->FormCreate();
  return 0;
}

void Win32MainView::FormCommand(int id, int code) {
  if (logic_ == nullptr) return;
  MainWindow& logic = *logic_;
  switch (id) {
    case kIdButtonConvert:
      if (code == BN_CLICKED) logic.ButtonConvertClick();
      return;
    case IDOK:
      // Enter outside the text field: IsDialogMessage sends IDOK because
      // this window is no dialog and has no default button. On the focused
      // button, Enter presses it, as Space does.
      if (GetFocus() == Control(kIdButtonConvert)) logic.ButtonConvertClick();
      return;
    case kIdEditInput:
      if (code == EN_CHANGE && !settingInputText_) logic.EditInputChange();
      return;
    case kIdCmbDay:
    case kIdCmbMonth:
    case kIdCmbYear: {
      if (code != CBN_DROPDOWN && code != CBN_SELCHANGE) return;
      if (id == kIdCmbDay) logic.CmbDayClick();
      if (id == kIdCmbMonth) logic.CmbMonthClick();
      if (id == kIdCmbYear) logic.CmbYearClick();
      if (code != CBN_SELCHANGE) return;
      const int picked = static_cast<int>(SendMessageW(Control(id), CB_GETCURSEL, 0, 0));
      if (picked < 0) return;
      if (id == kIdCmbDay) logic.CmbDayChange(picked);
      if (id == kIdCmbMonth) logic.CmbMonthChange(picked);
      if (id == kIdCmbYear) logic.CmbYearChange();
      return;
    }
    case kIdRbEndingNeuter:
      if (code == BN_CLICKED) logic.RgEndingClick(0);
      return;
    case kIdRbEndingGenitive:
      if (code == BN_CLICKED) logic.RgEndingClick(1);
      return;
    default: {
      // BS_AUTOCHECKBOX has already flipped the tick, for a click and for Space.
      if (FindOption(id) != nullptr && code == BN_CLICKED) {
        logic.CheckBoxToggled(static_cast<ControlId>(id),
                              SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED);
      }
      return;
    }
  }
}

// Dark theme: one grey for the window, the frames, labels and boxes (the
// "window colour") and for the lists and text fields (the "field colour").
// Light theme: the system's own colours, which is what Windows does anyway.
LRESULT Win32MainView::FormControlColor(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!dark_) return DefWindowProcW(hwnd_, message, wParam, lParam);
  HDC dc = reinterpret_cast<HDC>(wParam);
  SetBkColor(dc, DarkColour());
  return reinterpret_cast<LRESULT>(darkBrush_);
}

LRESULT Win32MainView::FormEraseBackground(HDC dc) {
  RECT client{};
  GetClientRect(hwnd_, &client);
  FillRect(dc, &client, dark_ ? darkBrush_ : GetSysColorBrush(COLOR_BTNFACE));
  return 1;
}

// A group box lets the mouse through to the window (it answers
// WM_NCHITTEST with HTTRANSPARENT), so a click on its frame arrives here.
void Win32MainView::FormLeftButtonUp(POINT clientPoint) {
  if (logic_ == nullptr) return;
  if (HitsGroup(kIdGbDate, clientPoint)) logic_->GbDateClick();
  if (HitsGroup(kIdGbInput, clientPoint)) logic_->GbInputClick();
}

bool Win32MainView::HitsGroup(int groupId, POINT clientPoint) const noexcept {
  const ControlInfo* group = FindControl(groupId);
  if (group == nullptr) return false;
  const Rect96 place = AbsolutePlace96(*group);
  const RECT rect{Scale(place.x), Scale(place.y), Scale(place.x + place.width),
                  Scale(place.y + place.height)};
  return PtInRect(&rect, clientPoint) != FALSE;
}

// A plain window does not remember its focused control the way a dialog
// does; keep it across deactivation, so Alt+Tab comes back to it.
void Win32MainView::FormActivate(bool active, bool minimized) {
  if (!active) {
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(hwnd_, focus)) lastFocus_ = focus;
    return;
  }
  if (!minimized) FormSetFocus();
  if (logic_ != nullptr) logic_->FormActivate();
}

void Win32MainView::FormSetFocus() {
  if (lastFocus_ == nullptr || !IsWindow(lastFocus_) || !IsWindowEnabled(lastFocus_)) {
    lastFocus_ = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
  }
  if (lastFocus_ != nullptr) SetFocus(lastFocus_);
}

// The window moved to a monitor of another DPI (or the user changed the
// scale): take the size Windows suggests and redo font and layout for it.
void Win32MainView::FormDpiChanged(UINT dpi, const RECT& suggested) {
  dpi_ = dpi;
  RebuildFont();
  LayOut();
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  SizeToClient();  // the suggestion is a scaled window; the client must be exact
}

void Win32MainView::FormClose() {
  KillTimer(hwnd_, kSaveTimer);  // the close saves everything itself
  if (logic_ != nullptr) logic_->FormClose();
  DestroyWindow(hwnd_);
}

void Win32MainView::FormDestroy() {
  tray_.Remove();
  PostQuitMessage(0);
}

// False when the notification area refuses the icon: the window is then
// minimised the ordinary way, to its taskbar button, rather than hidden
// where nothing could bring it back but the hot key.
bool Win32MainView::MinimizeToTray() {
  if (!tray_.Show(hwnd_, WideFromUtf8(kAppTitle))) return false;
  ShowWindow(hwnd_, SW_HIDE);
  return true;
}

// The keyboard's repeats of a held key are dropped (Windows marks none of
// them under Wine: the filter watches the key until it is released).
void Win32MainView::HotKeyPressed(WPARAM id, UINT virtualKey) {
  const std::optional<HotKey> key = HotKeyFromMessage(id);
  if (!key || logic_ == nullptr) return;
  if (!hotKeyRepeats_.Accept(*key, virtualKey, GetMessageTime())) return;
  SetTimer(hwnd_, kHotKeyReleaseTimer, kHotKeyReleasePollMs, nullptr);
  logic_->HotKeyPressed(*key);
}

void Win32MainView::TimerElapsed(UINT_PTR id) {
  if (id == kHotKeyReleaseTimer && !hotKeyRepeats_.Poll()) KillTimer(hwnd_, kHotKeyReleaseTimer);
  if (id == kSaveTimer) {
    KillTimer(hwnd_, kSaveTimer);
    if (logic_ != nullptr) logic_->SaveTimerElapsed();
  }
}

void Win32MainView::TrayIconNotify(WPARAM wParam, LPARAM lParam) {
  if (logic_ == nullptr) return;
  const WinTrayIcon::Notification notification = tray_.Decode(wParam, lParam);
  switch (notification.action) {
    case WinTrayIcon::Action::Restore:
      // A click on the icon does what its menu's "Показать" does.
      logic_->PmShowClick();
      return;
    case WinTrayIcon::Action::ContextMenu:
      switch (TrackTrayMenu(notification.anchor)) {
        case kIdPmShow:
          logic_->PmShowClick();
          return;
        case kIdPmClose:
          logic_->PmCloseClick();
          return;
        case kIdPmHotKeys:
          logic_->PmHotKeysClick();
          return;
        default:
          return;
      }
    case WinTrayIcon::Action::None:
      return;
  }
}

void Win32MainView::ReportFailure(std::string_view text) noexcept {
  try {
    ShowMessage(text);
  } catch (...) {
    MessageBoxW(hwnd_, L"Out of memory", L"" TESMIRA_APP_TITLE, MB_OK);
  }
}

// ---------------------------------------------------------------------------
// Building the window

// «Горячие клавиши…» in the system menu, above the line before «Закрыть»
// (at the end in a menu without one).
void Win32MainView::AddSystemMenuItem() {
  HMENU menu = GetSystemMenu(hwnd_, FALSE);
  if (menu == nullptr) return;
  int place = GetMenuItemCount(menu);
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (GetMenuItemID(menu, i) == SC_CLOSE) {
      place =
          i > 0 && (GetMenuState(menu, static_cast<UINT>(i - 1), MF_BYPOSITION) & MF_SEPARATOR) != 0
              ? i - 1
              : i;
      break;
    }
  }
  InsertMenuW(menu, static_cast<UINT>(place), MF_BYPOSITION | MF_STRING, kSysCmdHotKeys,
              WideFromUtf8(kHotKeysItem).c_str());
}

void Win32MainView::CreateControls() {
  const std::vector<const ControlInfo*> order = ControlsInCreationOrder();
  for (const ControlInfo* info : order) {
    const ClassAndStyle kind = Win32ClassOf(*info);
    const DWORD style = WS_CHILD | kind.style | (info->visible ? WS_VISIBLE : 0u);
    const std::wstring caption = WideFromUtf8(info->caption);
    HWND control = CreateWindowExW(kind.exStyle, kind.className, caption.c_str(), style, 0, 0, 0, 0,
                                   hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(info->id)),
                                   instance_, nullptr);
    if (control == nullptr) {
      LogWin32Error(L"CreateWindowExW (control)", GetLastError());
      continue;
    }
    for (std::string_view item : info->items) {
      SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(item).c_str()));
    }
    if (info->checked) SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
  }
  for (const ControlInfo* info : order) {
    if (info->typedLimit > 0) {
      SendMessageW(Control(info->id), EM_LIMITTEXT, static_cast<WPARAM>(info->typedLimit), 0);
    }
  }
  SetWindowSubclass(Control(kIdEditInput), &Win32MainView::EditInputProc, kSubclassId,
                    reinterpret_cast<DWORD_PTR>(this));
  SetWindowSubclass(Control(kIdMemoText), &Win32MainView::MemoTextProc, kSubclassId,
                    reinterpret_cast<DWORD_PTR>(this));
}

void Win32MainView::RebuildFont() {
  LOGFONTW face{};
  face.lfHeight = Scale(kMainWindowInfo.fontHeight96);
  face.lfWeight = FW_NORMAL;
  // Asking for the Cyrillic character set lets the font mapper pick a
  // Cyrillic face when this one has no Cyrillic variant on the system.
  face.lfCharSet = RUSSIAN_CHARSET;
  const std::wstring name = WideFromUtf8(kMainWindowInfo.fontFace);
  name.copy(face.lfFaceName, LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectW(&face);
  if (font == nullptr) {
    LogWin32Error(L"CreateFontIndirectW", GetLastError());
    return;
  }
  for (const ControlInfo& info : kControls) {
    SendMessageW(Control(info.id), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (font_ != nullptr) DeleteObject(font_);
  font_ = font;
}

void Win32MainView::LayOut() {
  HDWP positions = BeginDeferWindowPos(static_cast<int>(kControls.size()));
  for (const ControlInfo& info : kControls) {
    const Rect96 place = AbsolutePlace96(info);
    int height = Scale(place.height);
    if (info.kind == ControlKind::DropDownList) height += Scale(kDropDownListHeight96);
    if (positions != nullptr) {
      positions =
          DeferWindowPos(positions, Control(info.id), nullptr, Scale(place.x), Scale(place.y),
                         Scale(place.width), height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (positions != nullptr) EndDeferWindowPos(positions);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32MainView::SizeToClient() {
  SizeClientArea(hwnd_, Scale(kMainWindowInfo.clientWidth96),
                 Scale(kMainWindowInfo.clientHeight96));
}

// ---------------------------------------------------------------------------
// MainView

std::string Win32MainView::InputText() const {
  return Utf8FromWide(WindowText(Control(kIdEditInput)));
}

void Win32MainView::SetInputText(std::string_view text) {
  const std::wstring wide = WideFromUtf8(text);
  settingInputText_ = true;
  SetWindowTextW(Control(kIdEditInput), wide.c_str());
  settingInputText_ = false;
}

std::string Win32MainView::PickerText(Picker which) const {
  HWND combo = Control(PickerControl(which));
  const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (selected == CB_ERR) return {};
  return Utf8FromWide(ComboItemText(combo, selected));
}

void Win32MainView::SetPickerIndex(Picker which, int index) {
  SendMessageW(Control(PickerControl(which)), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void Win32MainView::FillYears(int first, int count, int selectedIndex) {
  HWND combo = Control(kIdCmbYear);
  SendMessageW(combo, WM_SETREDRAW, FALSE, 0);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) {
    SendMessageW(combo, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(std::to_wstring(first + i).c_str()));
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selectedIndex), 0);
  SendMessageW(combo, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(combo, nullptr, TRUE);
}

void Win32MainView::SetChecked(ControlId box, bool checked) {
  SendMessageW(Control(box), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Win32MainView::SetEnabled(ControlId box, bool enabled) {
  EnableWindow(Control(box), enabled ? TRUE : FALSE);
}

void Win32MainView::SetUnavailable(ControlId box, std::string_view) { SetEnabled(box, false); }

int Win32MainView::EndingIndex() const {
  if (SendMessageW(Control(kIdRbEndingNeuter), BM_GETCHECK, 0, 0) == BST_CHECKED) return 0;
  if (SendMessageW(Control(kIdRbEndingGenitive), BM_GETCHECK, 0, 0) == BST_CHECKED) return 1;
  return -1;
}

void Win32MainView::SetEndingIndex(int index) {
  SendMessageW(Control(kIdRbEndingNeuter), BM_SETCHECK, index == 0 ? BST_CHECKED : BST_UNCHECKED,
               0);
  SendMessageW(Control(kIdRbEndingGenitive), BM_SETCHECK, index == 1 ? BST_CHECKED : BST_UNCHECKED,
               0);
}

void Win32MainView::SetResultText(std::string_view text) {
  SetWindowTextW(Control(kIdMemoText), WideFromUtf8(text).c_str());
}

void Win32MainView::SelectAllResult() { SendMessageW(Control(kIdMemoText), EM_SETSEL, 0, -1); }

// A message for the user in our window is a box owned by it. One that comes
// while the user works in another program (a hot key's) must come up in
// front of that program with the keyboard; the hot key gives this program
// the right to take the foreground. That box has no owner: owned by our
// window, which sits behind the user's program or in the notification area,
// it is a transient of that window for an X window manager under Wine, and
// openbox neither focuses nor raises a transient of a window that is not
// focused, so it opened behind the user's window without the keyboard. Our
// window is disabled by hand meanwhile, as an owned box would do.
// MB_SYSTEMMODAL makes the box topmost (Wine 8 takes WS_EX_TOPMOST only
// from it, not from MB_TOPMOST).
void Win32MainView::ShowMessage(std::string_view text) {
  const std::wstring caption = WideFromUtf8(kAppTitle);
  const std::wstring message = WideFromUtf8(text);
  DWORD foregroundProcess = 0;
  GetWindowThreadProcessId(GetForegroundWindow(), &foregroundProcess);
  if (hwnd_ == nullptr || foregroundProcess == GetCurrentProcessId()) {
    MessageBoxW(hwnd_, message.c_str(), caption.c_str(), MB_OK | MB_SETFOREGROUND | MB_TOPMOST);
    return;
  }
  // EnableWindow tells whether the window was disabled already (a box shown
  // from inside another one's message loop): then it stays so.
  const bool wasDisabled = EnableWindow(hwnd_, FALSE) != 0;
  MessageBoxW(nullptr, message.c_str(), caption.c_str(),
              MB_OK | MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST);
  if (!wasDisabled) EnableWindow(hwnd_, TRUE);
}

// Windows programs grab their own keys: `desktop` is always empty here.
void Win32MainView::ShowHotKeyDialog(const HotKeyChords& chords,
                                     const std::optional<DesktopHotKeys>& desktop) {
  (void)desktop;
  const HotKeyDialogLook look{dpi_, font_, dark_, darkBrush_, DarkColour()};
  RunHotKeyDialog(instance_, hwnd_, look, chords, [this](const HotKeyChords& chosen) {
    return logic_ != nullptr ? logic_->HotKeysChosen(chosen) : HotKeyProblems{};
  });
}

// Ctrl+K in the window, whatever control has the focus; the key goes no
// further, so the date field gets no character of it. Ctrl+Alt is AltGr.
bool Win32MainView::TakeShortcut(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != 'K' || logic_ == nullptr) return false;
  if (message.hwnd != hwnd_ && IsChild(hwnd_, message.hwnd) == FALSE) return false;
  auto held = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  if (!held(VK_CONTROL) || held(VK_MENU) || held(VK_SHIFT) || held(VK_LWIN) || held(VK_RWIN)) {
    return false;
  }
  logic_->PmHotKeysClick();
  return true;
}

void Win32MainView::ApplyTheme(bool dark) {
  dark_ = dark;
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Win32MainView::SetStayOnTop(bool onTop) {
  SetWindowPos(hwnd_, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

ScreenPoint Win32MainView::NormalPosition() const {
  if (!IsIconic(hwnd_) && !IsZoomed(hwnd_)) {
    RECT window{};
    GetWindowRect(hwnd_, &window);  // hidden in the tray: still where it was
    return {window.left, window.top};
  }
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(hwnd_, &placement);
  const RECT& normal = placement.rcNormalPosition;
  const POINT offset = WorkspaceOffset(normal);
  return {normal.left + offset.x, normal.top + offset.y};
}

void Win32MainView::MoveTo(ScreenPoint topLeft) {
  RECT window{};
  GetWindowRect(hwnd_, &window);
  const LONG width = window.right - window.left;
  const LONG height = window.bottom - window.top;
  RECT target{topLeft.x, topLeft.y, topLeft.x + width, topLeft.y + height};
  // A position saved on a monitor that is gone (or a hand-edited one) would
  // open the window where nobody can see it: bring it onto the nearest
  // monitor's work area instead.
  if (MonitorFromRect(&target, MONITOR_DEFAULTTONULL) == nullptr) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromRect(&target, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const ScreenPoint inside =
        KeptInside({target.left, target.top, width, height},
                   {work.left, work.top, work.right - work.left, work.bottom - work.top});
    OffsetRect(&target, inside.x - target.left, inside.y - target.top);
  }
  if (IsIconic(hwnd_)) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(hwnd_, &placement);
    const POINT offset = WorkspaceOffset(target);
    OffsetRect(&target, -offset.x, -offset.y);
    placement.rcNormalPosition = target;
    SetWindowPlacement(hwnd_, &placement);
    return;
  }
  SetWindowPos(hwnd_, nullptr, target.left, target.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Setting the timer again with the same id restarts its countdown.
void Win32MainView::StartSaveTimer() { SetTimer(hwnd_, kSaveTimer, kSaveDelayMs, nullptr); }

int Win32MainView::TrackTrayMenu(POINT anchor) const {
  std::vector<std::wstring> captions;
  for (const MenuItem& item : kTrayMenu) captions.push_back(WideFromUtf8(item.caption));
  std::vector<TrayMenuItem> items;
  for (std::size_t i = 0; i < kTrayMenu.size(); ++i) {
    items.push_back({captions[i].c_str(), kTrayMenu[i].id});
  }
  return WinTrayIcon::TrackMenu(hwnd_, anchor, items);
}

void Win32MainView::Restore() {
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  BringWindowToTop(hwnd_);
}

void Win32MainView::Close() { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }

}  // namespace tesmira
