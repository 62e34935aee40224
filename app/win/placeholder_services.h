// Stand-ins for the shell services that are not built yet: the auto-start
// entry, the global hot keys and the capture of another program's selection.
// They do nothing and report success, so the window works without them.
// Each is replaced by its shell/*_win.cpp implementation in its own step.
#pragma once

#include "window/platform.h"

namespace tesmira {

class PlaceholderAutoStart final : public AutoStart {
 public:
  void Set(bool) override {}
};

class PlaceholderHotKeys final : public HotKeys {
 public:
  [[nodiscard]] bool Register(HotKey) override { return true; }
};

class PlaceholderSelectionCapture final : public SelectionCapture {
 public:
  [[nodiscard]] bool CaptureSelection() override { return false; }
};

}  // namespace tesmira
