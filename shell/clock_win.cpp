/*
 * Reads the local system time and keeps only day, month and year.
 */
#include "shell/clock_win.h"

#include <windows.h>

namespace tesmira {

CalendarDate WinClock::Today() const {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {.day = now.wDay, .month = now.wMonth, .year = now.wYear};
}

}  // namespace tesmira
