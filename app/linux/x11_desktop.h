// Two small X11 conversations the Qt window needs that Qt does not offer:
// whether an XEmbed tray exists, and ending another process's start-up
// notification. Both open their own short-lived connection to $DISPLAY and
// answer false / do nothing outside X11.
#pragma once

#include <string_view>

namespace tesmira {

// True when some client owns the XEmbed tray selection _NET_SYSTEM_TRAY_S<n>
// of the default screen.
bool XEmbedTrayPresent();

// Tells the desktop that the launch with this DESKTOP_STARTUP_ID is over
// (the freedesktop.org start-up notification "remove" message), so the busy
// pointer and the launch feedback of a second copy stop at once.
void CompleteStartupNotification(std::string_view startupId);

}  // namespace tesmira
