// The main window's private messages.
#pragma once

#include <windows.h>

namespace tesmira {

enum AppMessage : UINT {
  // The notification-area icon's callback (see shell/tray_icon_win.h).
  kMsgTrayIcon = WM_APP,
  // Posted by a second copy of the program: come to the front, from the
  // notification area if need be.
  kMsgRestoreRequest,
};

}  // namespace tesmira
