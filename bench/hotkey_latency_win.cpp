// Hot key to words on the clipboard, measured from outside as a user would
// feel it: a Win32 program that starts tesmira.exe, presses
// Ctrl+Alt+Shift+F11 with a date on the clipboard and Ctrl+Alt+Shift+F10 over
// a selected date in its own edit control, and times each press until the
// words are on the clipboard. Then, with "вставлять сразу" ticked, it presses
// Ctrl+Alt+Shift+F10 over a date selected within a line of the edit control
// and times each press until the line holds the words in its place.
//
//   hotkey_latency_win.exe PATH\tesmira.exe [PRESSES]
//
// Prints the median, the 90th percentile and the extremes per hot key, in
// milliseconds. Run under Wine by scripts/bench-hotkey-win.sh.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/shell_support.h"
#include "window/option_table.h"

namespace {

using namespace tesmira::e2e;

double Milliseconds(LONGLONG ticks) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

LONGLONG Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// Sends the whole chord at once, the way PressHotKey does, but without
// pumping: the clock starts right before it.
bool SendHotKey(WORD key) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0u;
    inputs.push_back(in);
  };
  for (WORD m : {WORD{VK_CONTROL}, WORD{VK_MENU}, WORD{VK_SHIFT}}) add(m, false);
  add(key, false);
  add(key, true);
  for (WORD m : {WORD{VK_SHIFT}, WORD{VK_MENU}, WORD{VK_CONTROL}}) add(m, true);
  const auto count = static_cast<UINT>(inputs.size());
  return SendInput(count, inputs.data(), sizeof(INPUT)) == count;
}

// The clipboard's text, opened without waiting between tries (the clipboard
// is only opened once tesmira has written it, so this never delays tesmira).
std::optional<std::wstring> ReadClipboardNow() { return ClipboardText(100000, 0); }

// One press: ms until the clipboard holds `words`, or a negative value. The
// clipboard is not opened before tesmira owns it: opening it while tesmira
// reads the copied selection would make tesmira wait and retry.
double TimePress(HWND tesmira, WORD key, std::wstring_view words) {
  const DWORD before = GetClipboardSequenceNumber();
  const LONGLONG start = Now();
  if (!SendHotKey(key)) return -1;
  for (;;) {
    if (GetClipboardSequenceNumber() != before && GetClipboardOwner() == tesmira &&
        ReadClipboardNow() == words) {
      return Milliseconds(Now() - start);
    }
    if (Milliseconds(Now() - start) > 2000) return -1;
    Sleep(0);
  }
}

constexpr wchar_t kLine[] = L"Дата: 13.04.1999 г.";
constexpr int kDateStart = 6;  // «13.04.1999» within kLine
constexpr int kDateEnd = 16;

// One press with "вставлять сразу": ms until `edit` holds `pasted`, or a
// negative value. Only the edit control is read meanwhile: a read of the
// clipboard by this process, the paste target's, would count as the paste.
double TimePaste(HWND edit, const std::wstring& pasted) {
  const LONGLONG start = Now();
  if (!SendHotKey(VK_F10)) return -1;
  for (;;) {
    if (AppDriver::TextOf(edit) == pasted) return Milliseconds(Now() - start);
    if (Milliseconds(Now() - start) > 3000) return -1;
    Sleep(0);
  }
}

struct Summary {
  double median, p90, min, max;
  int failed;
};

Summary Summarise(std::vector<double> times, int failed) {
  std::sort(times.begin(), times.end());
  if (times.empty()) return {0, 0, 0, 0, failed};
  auto at = [&](double q) {
    const auto index = static_cast<size_t>(q * static_cast<double>(times.size()));
    return times[std::min(times.size() - 1, index)];
  };
  return {at(0.5), at(0.9), times.front(), times.back(), failed};
}

void Print(const char* name, const Summary& s, int presses) {
  std::printf("%-36s presses %3d  median %6.2f ms  p90 %6.2f ms  min %6.2f  max %6.2f  failed %d\n",
              name, presses, s.median, s.p90, s.min, s.max, s.failed);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hotkey_latency_win PATH\\tesmira.exe [PRESSES]\n");
    return 2;
  }
  const int presses = argc > 2 ? std::max(1, _wtoi(argv[2])) : 60;
  AppDriver app(argv[1]);
  if (!app.Launch()) {
    std::fprintf(stderr, "could not start tesmira: %ls\n", app.error().c_str());
    return 1;
  }
  OtherProgram other;
  if (!other.Activate(other.selected())) {
    std::fprintf(stderr, "could not activate the edit control\n");
    return 1;
  }
  // The program watches a pressed key until it is released before it takes
  // the next press; a user's presses are further apart than this pause.
  constexpr DWORD kPauseMs = 60;

  std::vector<double> f11, f10;
  int f11Failed = 0, f10Failed = 0;
  for (int i = 0; i < presses + 3; ++i) {  // the first three warm up
    SetClipboardText(L"13.04.1999");
    PumpFor(milliseconds(kPauseMs));
    const double ms = TimePress(app.window(), VK_F11, kWords13041999);
    if (i < 3) continue;
    if (ms < 0)
      ++f11Failed;
    else
      f11.push_back(ms);
  }
  for (int i = 0; i < presses + 3; ++i) {
    SetClipboardText(L"x");
    PumpFor(milliseconds(kPauseMs));
    const double ms = TimePress(app.window(), VK_F10, kWords13041999);
    if (i < 3) continue;
    if (ms < 0)
      ++f10Failed;
    else
      f10.push_back(ms);
  }

  // "вставлять сразу" on, the window in front as the user left it.
  std::vector<double> paste;
  int pasteFailed = 0;
  constexpr tesmira::ControlId kAutoPaste = tesmira::OptionBox(&tesmira::WindowOptions::autoPaste);
  if (!app.PressButton(kAutoPaste) || !app.IsChecked(kAutoPaste) ||
      !other.Activate(other.selected())) {
    std::fprintf(stderr, "could not tick \"вставлять сразу\"\n");
    return 1;
  }
  const std::wstring pasted = L"Дата: " + std::wstring(kWords13041999) + L" г.";
  for (int i = 0; i < presses + 3; ++i) {
    SetClipboardText(L"x");
    SendMessageW(other.selected(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kLine));
    SendMessageW(other.selected(), EM_SETSEL, kDateStart, kDateEnd);
    PumpFor(milliseconds(kPauseMs));
    const double ms = TimePaste(other.selected(), pasted);
    // The next press only once the clipboard has its text back.
    WaitUntil([] { return ReadClipboardNow() == L"x"; }, milliseconds(3000));
    if (i < 3) continue;
    if (ms < 0)
      ++pasteFailed;
    else
      paste.push_back(ms);
  }
  Print("Ctrl+Alt+Shift+F11 (clipboard)", Summarise(f11, f11Failed), presses);
  Print("Ctrl+Alt+Shift+F10 (edit, WM_COPY)", Summarise(f10, f10Failed), presses);
  Print("Ctrl+Alt+Shift+F10 (pasted in edit)", Summarise(paste, pasteFailed), presses);
  app.Close();
  return f11Failed + f10Failed + pasteFailed == 0 ? 0 : 1;
}
