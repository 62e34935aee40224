// tesmira.exe: the entry point. The DPI awareness (per monitor, v2) and the
// common controls version 6 come from the manifest in the resources.
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <exception>
#include <string>
#include <string_view>

#include "app/win/win32_main_view.h"
#include "base/version.h"
#include "shell/autostart_win.h"
#include "shell/clipboard_win.h"
#include "shell/clock_win.h"
#include "shell/foreground_win.h"
#include "shell/hotkeys_win.h"
#include "shell/selection_win.h"
#include "shell/settings_storage_win.h"
#include "shell/single_instance_win.h"
#include "shell/utf_win.h"
#include "window/main_window.h"

#ifdef TESMIRA_START_PROBE
#include "app/win/startup_probe.h"
#endif

namespace {

// In the session's own namespace, named so that no other program takes it.
// "Local\Tesmira-1.03-single-instance".
constexpr wchar_t kInstanceMutex[] =
    L"Local\\" TESMIRA_PRODUCT_NAME "-" TESMIRA_VERSION_STRING "-single-instance";
constexpr std::string_view kAlreadyRunning = "Приложение уже запущено!";

// IsDialogMessage gives the plain window a dialog's keyboard: Tab and
// Shift+Tab move through the controls in creation order, arrows move inside
// the radio group, Space ticks a box. The window's own shortcut comes first.
// (The start probe ends before it.)
[[maybe_unused]] int RunMessageLoop(tesmira::Win32MainView& view) {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (view.hwnd() != nullptr && view.TakeShortcut(message)) continue;
    if (view.hwnd() != nullptr && IsDialogMessageW(view.hwnd(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

int RunTesmira(HINSTANCE instance, int showCommand) {
  // A second copy says so and leaves before it reads or writes anything
  // (settings, registry, clipboard); the running copy comes to the front.
  const tesmira::SingleInstanceGuard instanceGuard(kInstanceMutex);
  if (!instanceGuard.first()) {
    const std::wstring title = tesmira::WideFromUtf8(tesmira::kAppTitle);
    MessageBoxW(nullptr, tesmira::WideFromUtf8(kAlreadyRunning).c_str(), title.c_str(), MB_OK);
    (void)tesmira::BringRunningCopyToFront(tesmira::kMainWindowClass, title.c_str(),
                                           tesmira::kMsgRestoreRequest);
    return 0;
  }

  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  tesmira::Win32MainView view(instance);
  tesmira::WinClock clock;
  tesmira::WinClipboard clipboard([&view] { return view.hwnd(); });
  // The copy the setup installed keeps its settings in the user's profile.
  tesmira::WinSettingsStorage settingsStorage(
      tesmira::IsInstalledCopy() ? std::wstring() : tesmira::SettingsPathBesideExe(),
      tesmira::SettingsPathPerUser());
  settingsStorage.RemoveStaleTemporaryFiles();
  const std::wstring title = tesmira::WideFromUtf8(tesmira::kAppTitle);
  tesmira::WinAutoStart autoStart(title, tesmira::AutoStartCommandOfThisExe());
  tesmira::WinHotKeys hotKeys([&view] { return view.hwnd(); });
  tesmira::WinSelection selection(clipboard);
  tesmira::WinForeground foreground;
  tesmira::MainWindow logic(
      view, {clock, clipboard, settingsStorage, autoStart, hotKeys, selection, foreground});
  view.SetLogic(logic);
  if (!view.Create()) return 1;
  ShowWindow(view.hwnd(), showCommand);
  UpdateWindow(view.hwnd());
#ifdef TESMIRA_START_PROBE
  // Start-up measurement: end as soon as the window shows the first conversion.
  return tesmira::ReportPeakWorkingSet();
#else
  // A settings file left as it is (it could not be read whole): why, and
  // where the settings go instead.
  if (!settingsStorage.Trouble().empty()) view.ShowMessage(settingsStorage.Trouble());
  return RunMessageLoop(view);
#endif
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
