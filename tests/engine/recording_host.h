// A ConversionHost that records what the engine delivers, for the engine tests.
#pragma once

#include <string>
#include <vector>

#include "engine/conversion.h"

namespace tesmira::testing {

class RecordingHost : public ConversionHost {
 public:
  std::string input;
  std::string pickers[3] = {"01", "01", "2000"};
  OptionSet options;  // every option off
  bool clipboardFails = false;

  std::vector<std::string> messages;
  std::vector<std::string> clipboard;
  std::string result = "<untouched>";
  int resultWrites = 0;

  std::string_view InputText() override { return input; }
  std::string_view PickerText(Picker which) override { return pickers[static_cast<int>(which)]; }
  OptionSet Options() override { return options; }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  void PutOnClipboard(std::string_view text) override {
    if (clipboardFails) throw std::runtime_error("Cannot open clipboard");
    clipboard.emplace_back(text);
  }
  void ShowResult(std::string_view text) override {
    result = text;
    ++resultWrites;
  }
};

// A state as the window has it before its first conversion: typed input.
inline ConversionState TypedState(Ending ending = Ending::Neuter) {
  ConversionState s;
  s.inputSource = InputSource::TextField;
  s.ending = ending;
  return s;
}

// Converts `text` typed into a fresh state; the result, or the messages
// joined by " | ", or "throws: <what>".
inline std::string Convert(std::string_view text, const OptionSet& options = {},
                           Ending ending = Ending::Neuter) {
  ConversionState s = TypedState(ending);
  RecordingHost host;
  host.input = text;
  host.options = options;
  try {
    if (ConvertDate(s, host) == Outcome::Converted) return host.result;
  } catch (const EConvertError& e) {
    return std::string("throws: ") + e.what();
  }
  std::string joined;
  for (const std::string& m : s.errors) joined += (joined.empty() ? "" : " | ") + m;
  return joined;
}

}  // namespace tesmira::testing
