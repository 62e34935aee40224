// Today's date from the system clock, in the user's local time zone.
#pragma once

#include "window/platform.h"

namespace tesmira {

class WinClock final : public Clock {
 public:
  CalendarDate Today() const override;
};

}  // namespace tesmira
