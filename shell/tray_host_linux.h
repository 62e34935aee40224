// Whether the desktop has a notification area for the program's icon, and
// word of one arriving.
//
// Desktops show such icons through a StatusNotifierItem host on D-Bus (KDE,
// GNOME with the AppIndicator extension, Xfce, Fly, LXQt) or through the
// older XEmbed tray of X11 (trayer, stalonetray, many panels). Qt picks one of
// the two when the first QSystemTrayIcon of the process is made and never
// looks again, so the icon is made only once a host exists. Until then the
// program listens for one to arrive, and looks only then: the D-Bus tray's
// watcher taking its name or announcing a host, an X client taking the
// XEmbed tray selection (seen through XFixes). Idle, it does nothing.
//
//   TrayHost host(session.qtOnX11());
//   if (!host.Present()) host.Listen([&] { if (host.Present()) MakeIcon(); });
#pragma once

#include <functional>
#include <memory>

class QDBusServiceWatcher;
class QSocketNotifier;

namespace tesmira {

class XEmbedTrayWatch;

class TrayHost {
 public:
  // `xembed`: the XEmbed tray counts too (Qt talks X11).
  explicit TrayHost(bool xembed);
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  // Whether a tray host exists right now (StatusNotifierItem or XEmbed).
  bool Present() const;

  // From now on `news` runs, from the event loop, whenever a host may have
  // come; listening again keeps what already listens.
  void Listen(std::function<void()> news);
  // No more news: Qt follows the host from here on.
  void StopListening();

 private:
  class HostNews;

  bool xembed_;
  std::function<void()> news_;
  std::unique_ptr<HostNews> hostNews_;            // a D-Bus tray host registering
  std::unique_ptr<QDBusServiceWatcher> watcher_;  // the D-Bus tray's watcher coming
  std::unique_ptr<XEmbedTrayWatch> xembedWatch_;  // an XEmbed tray coming
  std::unique_ptr<QSocketNotifier> xembedNews_;
};

}  // namespace tesmira
