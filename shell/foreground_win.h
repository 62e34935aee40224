// The window the user works in, noted before a hot key and given back the
// focus once a message box of ours has been closed.
#pragma once

#include <windows.h>

#include "window/platform.h"

namespace tesmira {

class WinForeground final : public Foreground {
 public:
  void Remember() override { window_ = GetForegroundWindow(); }
  void GiveBack() override;

 private:
  HWND window_ = nullptr;
};

}  // namespace tesmira
