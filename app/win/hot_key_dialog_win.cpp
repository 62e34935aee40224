#include "app/win/hot_key_dialog_win.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/win/dpi_win.h"
#include "shell/debug_log_win.h"
#include "shell/hotkeys_win.h"
#include "shell/utf_win.h"
#include "window/key_chord.h"

namespace tesmira {
namespace {

constexpr std::string_view kCaption = "Горячие клавиши";
constexpr std::string_view kNotAKey = "эту клавишу нельзя: возьмите F1–F24, букву или цифру";
constexpr UINT_PTR kSubclassId = 1;

constexpr bool DialogTableIsConsistent() noexcept {
  for (std::size_t i = 0; i < kHotKeyDialogControls.size(); ++i) {
    const Rect96& r = kHotKeyDialogControls[i].place;
    if (r.x < 0 || r.y < 0 || r.x + r.width > kHotKeyDialogWidth96 ||
        r.y + r.height > kHotKeyDialogHeight96) {
      return false;
    }
    for (std::size_t j = i + 1; j < kHotKeyDialogControls.size(); ++j) {
      if (kHotKeyDialogControls[i].id == kHotKeyDialogControls[j].id) return false;
    }
  }
  return true;
}
static_assert(DialogTableIsConsistent());

// The field's word: the virtual key in the low byte, HOTKEYF_ bits above.
WORD FieldValueOf(const KeyChord& chord) noexcept {
  BYTE flags = 0;
  if ((chord.modifiers & kCtrl) != 0) flags |= HOTKEYF_CONTROL;
  if ((chord.modifiers & kAlt) != 0) flags |= HOTKEYF_ALT;
  if ((chord.modifiers & kShift) != 0) flags |= HOTKEYF_SHIFT;
  // The editing keys are the extended ones, not the number pad's.
  if (chord.key >= Key::Insert && chord.key <= Key::PageDown) flags |= HOTKEYF_EXT;
  return MAKEWORD(static_cast<BYTE>(VirtualKeyOf(chord.key)), flags);
}

// A field's chord: none for an empty field (or modifiers alone).
struct FieldChord {
  bool known = true;  // false: a key no chord has
  std::optional<KeyChord> chord;
};

FieldChord ChordOfFieldValue(WORD value) noexcept {
  const UINT virtualKey = LOBYTE(value);
  const BYTE flags = HIBYTE(value);
  if (virtualKey == 0) return {};
  const std::optional<Key> key = KeyOfVirtualKey(virtualKey);
  if (!key) return {false, std::nullopt};
  KeyChord chord{0, *key};
  if ((flags & HOTKEYF_CONTROL) != 0) chord.modifiers |= kCtrl;
  if ((flags & HOTKEYF_ALT) != 0) chord.modifiers |= kAlt;
  if ((flags & HOTKEYF_SHIFT) != 0) chord.modifiers |= kShift;
  return {true, chord};
}

class HotKeyDialog {
 public:
  HotKeyDialog(const HotKeyDialogLook& look, const HotKeyChords& chords,
               const HotKeysChosenFn& chosen)
      : look_(look), chords_(chords), chosen_(chosen), dpi_(look.dpi) {}
  ~HotKeyDialog() {
    if (font_ != nullptr) DeleteObject(font_);
  }
  HotKeyDialog(const HotKeyDialog&) = delete;
  HotKeyDialog& operator=(const HotKeyDialog&) = delete;

  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam,
                                     LPARAM lParam) noexcept {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto* self = reinterpret_cast<HotKeyDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (self == nullptr) return FALSE;
    // A C++ exception must not unwind through the system's dialog code: the
    // dialog closes as «Отмена» would.
    try {
      return self->Handle(dialog, message, wParam, lParam);
    } catch (const std::exception&) {
      EndDialog(dialog, IDCANCEL);
    } catch (...) {
      EndDialog(dialog, IDCANCEL);
    }
    return TRUE;
  }

 private:
  INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_INITDIALOG:
        dialog_ = dialog;
        DialogInit();
        return FALSE;  // the focus is set
      case WM_DPICHANGED:
        // Handled here alone: the dialog manager's own scaling is off (see
        // DialogInit), and TRUE keeps DefDlgProc out of it too.
        DialogDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
        return TRUE;
      case WM_COMMAND:
        DialogCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLOREDIT:
        // As the main window: one grey for everything in the dark theme, the
        // system's colours in the light one.
        if (!look_.dark) return FALSE;
        SetBkColor(reinterpret_cast<HDC>(wParam), look_.darkColour);
        return reinterpret_cast<INT_PTR>(look_.darkBrush);
      default:
        return FALSE;
    }
  }

  static LRESULT CALLBACK FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR, DWORD_PTR rowOfDialog) noexcept {
    auto* self = reinterpret_cast<HotKeyDialog*>(GetWindowLongPtrW(GetParent(field), DWLP_USER));
    const auto row = static_cast<std::size_t>(rowOfDialog);
    switch (message) {
      case WM_PAINT:
        if (self != nullptr && self->PaintKept(field, row)) return 0;
        break;
      case WM_NCDESTROY:
        RemoveWindowSubclass(field, &HotKeyDialog::FieldProc, kSubclassId);
        break;
      default:
        break;
    }
    return DefSubclassProc(field, message, wParam, lParam);
  }

  HWND Item(int id) const noexcept { return GetDlgItem(dialog_, id); }
  int Scale(int pixels96) const noexcept { return MulDiv(pixels96, static_cast<int>(dpi_), 96); }

  void DialogInit() {
    // From Windows 10 1703 on the dialog manager scales a per-monitor dialog
    // by itself on a DPI change (its controls moved and sized, a font of its
    // own given to them, the dialog resized); this one lays itself out from
    // its table instead, so the system's part is off. MinGW's import library
    // and Wine 8's user32 lack the function: it is looked up.
    using SetBehaviourFn =
        BOOL(WINAPI*)(HWND, DIALOG_DPI_CHANGE_BEHAVIORS, DIALOG_DPI_CHANGE_BEHAVIORS);
    static const auto setBehaviour = User32Function<SetBehaviourFn>("SetDialogDpiChangeBehavior");
    if (setBehaviour != nullptr) setBehaviour(dialog_, DDC_DISABLE_ALL, DDC_DISABLE_ALL);

    SetWindowTextW(dialog_, WideFromUtf8(kCaption).c_str());
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog_, GWLP_HINSTANCE));
    for (const HotKeyDialogControl& control : kHotKeyDialogControls) {
      if (CreateWindowExW(control.exStyle, control.className, WideFromUtf8(control.caption).c_str(),
                          WS_CHILD | WS_VISIBLE | control.style, 0, 0, 0, 0, dialog_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance,
                          nullptr) == nullptr) {
        LogWin32Error(L"CreateWindowExW (hot-key dialog)", GetLastError());
      }
    }
    for (std::size_t row = 0; row < kHotKeyRows.size(); ++row) {
      SetWindowSubclass(Item(HotKeyFieldId(row)), &HotKeyDialog::FieldProc, kSubclassId, row);
    }
    SendMessageW(dialog_, DM_SETDEFID, IDOK, 0);
    ShowChords(chords_);
    LayOut();
    Centre();
    SetFocus(Item(HotKeyFieldId(0)));
  }

  // Moved to a monitor of another DPI (or the scale changed): a font for it,
  // the suggested rectangle, and the table's layout at the new DPI.
  void DialogDpiChanged(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    HFONT previous = std::exchange(font_, FontForDpi());
    SetWindowPos(dialog_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    LayOut();  // the suggestion is a scaled window; the client must be exact
    if (previous != nullptr) DeleteObject(previous);
  }

  // The owner's font at the dialog's DPI: its face and weight, its height
  // scaled from the owner's DPI; nullptr (the owner's own) if it cannot be had.
  HFONT FontForDpi() const {
    LOGFONTW face{};
    if (look_.font == nullptr || GetObjectW(look_.font, sizeof face, &face) != sizeof face) {
      return nullptr;
    }
    face.lfHeight = MulDiv(face.lfHeight, static_cast<int>(dpi_), static_cast<int>(look_.dpi));
    face.lfWidth = MulDiv(face.lfWidth, static_cast<int>(dpi_), static_cast<int>(look_.dpi));
    HFONT font = CreateFontIndirectW(&face);
    if (font == nullptr) LogWin32Error(L"CreateFontIndirectW (hot-key dialog)", GetLastError());
    return font;
  }

  // Every control in its place from the table at the dialog's DPI, in the
  // dialog's font, and the client area the table's size; the window keeps
  // its place.
  void LayOut() {
    HFONT font = font_ != nullptr ? font_ : look_.font;
    for (const HotKeyDialogControl& control : kHotKeyDialogControls) {
      HWND hwnd = Item(control.id);
      if (hwnd == nullptr) continue;
      const Rect96& p = control.place;
      SetWindowPos(hwnd, nullptr, Scale(p.x), Scale(p.y), Scale(p.width), Scale(p.height),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      if (font != nullptr) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    SizeClientArea(dialog_, Scale(kHotKeyDialogWidth96), Scale(kHotKeyDialogHeight96));
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }

  // Over the middle of the owner (in its place even while it is hidden in
  // the notification area), on the owner's monitor.
  void Centre() {
    RECT window{};
    GetWindowRect(dialog_, &window);
    const LONG width = window.right - window.left;
    const LONG height = window.bottom - window.top;
    RECT owner{};
    GetWindowRect(GetWindow(dialog_, GW_OWNER), &owner);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromRect(&owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    LONG x = (owner.left + owner.right - width) / 2;
    LONG y = (owner.top + owner.bottom - height) / 2;
    x = std::max(work.left, std::min(x, work.right - width));
    y = std::max(work.top, std::min(y, work.bottom - height));
    SetWindowPos(dialog_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void DialogCommand(int id, int code) {
    if (id == IDOK) {
      ButtonOkClick();
      return;
    }
    if (id == IDCANCEL) {
      EndDialog(dialog_, IDCANCEL);
      return;
    }
    if (id == kIdHkDefaults && code == BN_CLICKED) {
      HotKeyChords defaults;
      for (std::size_t row = 0; row < kHotKeyRows.size(); ++row) {
        defaults[row] = ParseKeyChord(kHotKeyRows[row].byDefault).chord;
      }
      ShowChords(defaults);
      return;
    }
    for (std::size_t row = 0; row < kHotKeyRows.size(); ++row) {
      if (id == HotKeyOffId(row) && code == BN_CLICKED) {
        ShowChord(row, std::nullopt);
        SetProblem(row, {});
        SetFocus(Item(HotKeyFieldId(row)));
      }
      // A chord pressed in the field takes the place of a kept one.
      if (id == HotKeyFieldId(row) && code == EN_CHANGE && kept_[row] &&
          LOBYTE(SendMessageW(Item(id), HKM_GETHOTKEY, 0, 0)) != 0) {
        kept_[row].reset();
        InvalidateRect(Item(id), nullptr, TRUE);
      }
    }
  }

  void ButtonOkClick() {
    HotKeyChords chosen;
    HotKeyProblems problems;
    bool refused = false;
    for (std::size_t row = 0; row < kHotKeyRows.size(); ++row) {
      const FieldChord field = ChordOfFieldValue(
          static_cast<WORD>(SendMessageW(Item(HotKeyFieldId(row)), HKM_GETHOTKEY, 0, 0)));
      if (!field.known) {
        problems[row] = kNotAKey;
        refused = true;
      }
      chosen[row] = field.chord ? field.chord : kept_[row];
    }
    if (!refused) problems = chosen_(chosen);
    bool fine = true;
    for (std::size_t row = 0; row < kHotKeyRows.size(); ++row) {
      SetProblem(row, problems[row]);
      fine = fine && problems[row].empty();
    }
    if (fine) EndDialog(dialog_, IDOK);
  }

  void ShowChords(const HotKeyChords& chords) {
    for (std::size_t row = 0; row < kHotKeyRows.size(); ++row) {
      ShowChord(row, chords[row]);
      SetProblem(row, {});
    }
  }

  void ShowChord(std::size_t row, const std::optional<KeyChord>& chord) {
    HWND field = Item(HotKeyFieldId(row));
    kept_[row].reset();
    if (chord && (chord->modifiers & kWin) != 0) kept_[row] = chord;
    const WORD value = chord && !kept_[row] ? FieldValueOf(*chord) : 0;
    SendMessageW(field, HKM_SETHOTKEY, value, 0);
    InvalidateRect(field, nullptr, TRUE);
  }

  void SetProblem(std::size_t row, std::string_view text) {
    SetWindowTextW(Item(HotKeyProblemId(row)), WideFromUtf8(text).c_str());
  }

  // The field of a row keeping a Win chord, while nothing is pressed in it:
  // the chord as text, as the field writes its own.
  bool PaintKept(HWND field, std::size_t row) {
    if (row >= kept_.size() || !kept_[row] || SendMessageW(field, HKM_GETHOTKEY, 0, 0) != 0) {
      return false;
    }
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(field, &paint);
    RECT client{};
    GetClientRect(field, &client);
    FillRect(dc, &client, look_.dark ? look_.darkBrush : GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(field, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    const std::wstring text = WideFromUtf8(FormatKeyChord(*kept_[row], " + "));
    client.left += Scale(2);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client,
              DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, oldFont);
    EndPaint(field, &paint);
    return true;
  }

  HotKeyDialogLook look_;
  HotKeyChords chords_;
  const HotKeysChosenFn& chosen_;
  HWND dialog_ = nullptr;
  UINT dpi_;              // the owner's until the dialog moves to another DPI
  HFONT font_ = nullptr;  // the dialog's own once its DPI has changed
  HotKeyChords kept_{};   // a row's Win chord, which its field cannot hold
};

// An empty dialog template: the controls are made in WM_INITDIALOG, in
// pixels of the owner's DPI, and the dialog is sized to them there.
std::vector<WORD> EmptyDialogTemplate() {
  std::vector<WORD> words;
  auto add32 = [&words](DWORD value) {
    words.push_back(LOWORD(value));
    words.push_back(HIWORD(value));
  };
  words.push_back(1);       // dlgVer
  words.push_back(0xFFFF);  // signature: DLGTEMPLATEEX
  add32(0);                 // helpID
  add32(0);                 // exStyle
  add32(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
  words.push_back(0);                              // no items
  for (int i = 0; i < 4; ++i) words.push_back(0);  // x, y, cx, cy
  words.push_back(0);                              // no menu
  words.push_back(0);                              // the dialog class
  words.push_back(0);                              // no title yet
  return words;
}

}  // namespace

void RunHotKeyDialog(HINSTANCE instance, HWND owner, const HotKeyDialogLook& look,
                     const HotKeyChords& chords, const HotKeysChosenFn& chosen) {
  HotKeyDialog dialog(look, chords, chosen);
  const std::vector<WORD> words = EmptyDialogTemplate();
  if (DialogBoxIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(words.data()), owner,
                              &HotKeyDialog::DialogProc, reinterpret_cast<LPARAM>(&dialog)) == -1) {
    LogWin32Error(L"DialogBoxIndirectParamW", GetLastError());
  }
}

}  // namespace tesmira
