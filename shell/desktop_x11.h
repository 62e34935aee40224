// Two small X11 conversations the Qt window needs that Qt does not offer:
// whether an XEmbed tray exists, and ending another process's start-up
// notification. Both open their own short-lived connection to $DISPLAY and
// answer false / do nothing outside X11.
#pragma once

#include <memory>
#include <string_view>

namespace tesmira {

// True when some client owns the XEmbed tray selection _NET_SYSTEM_TRAY_S<n>
// of the default screen.
bool XEmbedTrayPresent();

// Word of a change of owner of _NET_SYSTEM_TRAY_S<n> (a panel with a tray
// starting, or going), through the XFixes extension, over a connection kept
// open for it: the program waits for a tray without looking again and again.
class XEmbedTrayWatch {
 public:
  XEmbedTrayWatch();
  ~XEmbedTrayWatch();
  XEmbedTrayWatch(const XEmbedTrayWatch&) = delete;
  XEmbedTrayWatch& operator=(const XEmbedTrayWatch&) = delete;

  // Readable when word has come; -1 outside X11 or without XFixes.
  int fd() const noexcept;
  // Reads what came; whether the owner changed.
  bool TakeNews();

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

// Tells the desktop that the launch with this DESKTOP_STARTUP_ID is over
// (the freedesktop.org start-up notification "remove" message), so the busy
// pointer and the launch feedback of a second copy stop at once.
void CompleteStartupNotification(std::string_view startupId);

}  // namespace tesmira
