// The start-up measurement (scripts/bench-start-linux.sh) builds the program
// as tesmira_start_probe, which ends as soon as its shown window has been
// handled.
#pragma once

namespace tesmira {

#ifdef TESMIRA_START_PROBE
inline constexpr bool kStartProbe = true;
#else
inline constexpr bool kStartProbe = false;
#endif

}  // namespace tesmira
