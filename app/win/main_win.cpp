// tesmira.exe: the entry point. The DPI awareness (per monitor, v2) and the
// common controls version 6 come from the manifest in the resources.
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <exception>

#include "app/version.h"
#include "app/win/placeholder_services.h"
#include "app/win/win32_main_view.h"
#include "shell/clipboard_win.h"
#include "shell/clock_win.h"
#include "shell/settings_storage_win.h"
#include "shell/utf_win.h"
#include "window/main_window.h"

namespace {

// IsDialogMessage gives the plain window a dialog's keyboard: Tab and
// Shift+Tab move through the controls in creation order, arrows move inside
// the radio group, Space ticks a box.
int RunMessageLoop(const tesmira::Win32MainView& view) {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (view.hwnd() != nullptr && IsDialogMessageW(view.hwnd(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

int RunTesmira(HINSTANCE instance, int showCommand) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  tesmira::Win32MainView view(instance);
  tesmira::WinClock clock;
  tesmira::WinClipboard clipboard([&view] { return view.hwnd(); });
  tesmira::WinSettingsStorage settingsStorage(tesmira::SettingsPathBesideExe());
  tesmira::PlaceholderAutoStart autoStart;
  tesmira::PlaceholderHotKeys hotKeys;
  tesmira::PlaceholderSelectionCapture selectionCapture;
  tesmira::MainWindow logic(
      view, {clock, clipboard, settingsStorage, autoStart, hotKeys, selectionCapture});
  view.SetLogic(logic);
  if (!view.Create()) return 1;
  ShowWindow(view.hwnd(), showCommand);
  UpdateWindow(view.hwnd());
  return RunMessageLoop(view);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  try {
    return RunTesmira(instance, showCommand);
  } catch (const std::exception& failure) {
    MessageBoxW(nullptr, tesmira::WideFromUtf8(failure.what()).c_str(), L"" TESMIRA_APP_TITLE,
                MB_OK);
  }
  return 1;
}
