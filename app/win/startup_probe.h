// Start-up measurement for scripts/bench-start-win.sh.
//
// tesmira_start_probe.exe, the program built with TESMIRA_START_PROBE (a
// target of its own, never part of the shipped tesmira.exe), ends as soon as
// its window is shown with the first conversion in it, and writes its peak
// working set to standard output as "peak_working_set_bytes=N". The
// benchmark's minimal baseline program (bench/startup_baseline_win.cpp)
// reports the same way.
#pragma once

#include <windows.h>

namespace tesmira {

// Kernel32's copy of GetProcessMemoryInfo (Windows 7 on), declared here so
// that no import library beyond kernel32 is needed.
struct StartupProbeMemoryCounters {
  DWORD cb;
  DWORD PageFaultCount;
  SIZE_T PeakWorkingSetSize;
  SIZE_T WorkingSetSize;
  SIZE_T QuotaPeakPagedPoolUsage;
  SIZE_T QuotaPagedPoolUsage;
  SIZE_T QuotaPeakNonPagedPoolUsage;
  SIZE_T QuotaNonPagedPoolUsage;
  SIZE_T PagefileUsage;
  SIZE_T PeakPagefileUsage;
};

// Writes the peak working set to standard output; returns the exit code 0.
inline int ReportPeakWorkingSet() noexcept {
  using Fn = BOOL(WINAPI*)(HANDLE, StartupProbeMemoryCounters*, DWORD);
  const FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "K32GetProcessMemoryInfo");
  const auto getInfo = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
  StartupProbeMemoryCounters counters{};
  counters.cb = sizeof(counters);
  if (getInfo == nullptr || !getInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
  // No printf: it would pull a formatting library into the program.
  char line[64] = "peak_working_set_bytes=";
  int length = 23;
  char digits[24];
  int count = 0;
  unsigned long long value = counters.PeakWorkingSetSize;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) line[length++] = digits[--count];
  line[length++] = '\n';
  DWORD written = 0;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) {
    WriteFile(out, line, static_cast<DWORD>(length), &written, nullptr);
  }
  return 0;
}

}  // namespace tesmira
