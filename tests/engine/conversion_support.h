// What the engine tests share: a state as the window starts it, and one
// conversion of a typed text in a fresh state, summed up as one string.
#pragma once

#include <string>
#include <string_view>

#include "engine/conversion.h"

namespace tesmira::testing {

// A state as the window has it before its first conversion: typed input.
inline ConversionState TypedState(Ending ending = Ending::Neuter) {
  ConversionState s;
  s.inputSource = InputSource::TextField;
  s.ending = ending;
  return s;
}

// Converts `text` typed into a fresh state: the words of a converted date,
// the messages of a rejected one joined by " | ", or "failure: <text>" for a
// piece that is no integer.
inline std::string Convert(std::string_view text, const OptionSet& options = {},
                           Ending ending = Ending::Neuter) {
  ConversionState s = TypedState(ending);
  const ConversionResult r = ConvertDate(s, {.text = text, .options = options});
  switch (r.outcome) {
    case Outcome::Converted:
      return std::string(r.text);
    case Outcome::Rejected: {
      std::string joined;
      for (const std::string& m : r.messages) joined += (joined.empty() ? "" : " | ") + m;
      return joined;
    }
    case Outcome::NotAnInteger:
      return "failure: " + std::string(r.failure);
  }
  return "unknown outcome";
}

}  // namespace tesmira::testing
