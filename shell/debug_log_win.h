// The program writes no log file; a failing Windows call is reported to an
// attached debugger (or DebugView) with the system's text for its error code:
//
//   OpenClipboard failed: 5 Access is denied.
#pragma once

namespace tesmira {

// `error` is the GetLastError() value taken right after the failing call.
void LogWin32Error(const wchar_t* call, unsigned long error) noexcept;

}  // namespace tesmira
