// Texts the program tells the user once and never again, however often it
// starts: what the desktop's hot keys are, what a session cannot do. Each
// text said is remembered by a hash in a small file beside the settings; a
// text that changes (other keys bound) counts as new.
//
//   SaidOnce said(configDir / "said");
//   if (said.First(text)) view.ShowMessage(text);
#pragma once

#include <filesystem>
#include <string_view>

#include "window/settings_storage.h"

namespace tesmira {

class SaidOnce {
 public:
  explicit SaidOnce(std::filesystem::path file);

  // True when `text` was never said before; from then on it counts as said.
  // A file that cannot be written makes every text new again next run:
  // better said twice than never.
  bool First(std::string_view text);

 private:
  FileSettingsStorage file_;
};

}  // namespace tesmira
