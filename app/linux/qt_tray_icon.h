// QtTrayIcon: the notification-area icon of the Linux window, with the menu
// "Показать" / "Закрыть".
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
// While no host exists, minimising leaves an ordinary minimised window: the
// window is never hidden into nothing.
//
//   QtTrayIcon tray(logic, icon);
//   view.SetMinimizeToTray([&tray] { return tray.TakeWindow(); });
#pragma once

#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <memory>

#include "shell/desktop_x11.h"

class QDBusServiceWatcher;
class QMenu;
class QSocketNotifier;
class QSystemTrayIcon;

namespace tesmira {

class MainWindow;

class QtTrayIcon {
 public:
  QtTrayIcon(MainWindow& logic, QIcon icon);
  ~QtTrayIcon();
  QtTrayIcon(const QtTrayIcon&) = delete;
  QtTrayIcon& operator=(const QtTrayIcon&) = delete;

  // Called when the user minimises the window: shows the icon and answers
  // true when a tray is there to hold it (the caller then hides the window).
  bool TakeWindow();

  // Whether a tray host exists right now (StatusNotifierItem or XEmbed).
  static bool HostPresent();

 private:
  void LookForHost();
  void ListenForHost();
  void MakeIcon();

  MainWindow& logic_;
  QIcon icon_;
  QObject alive_;  // what runs later runs only while this lives
  class HostNews;
  std::unique_ptr<HostNews> hostNews_;            // a D-Bus tray host registering
  std::unique_ptr<QDBusServiceWatcher> watcher_;  // the D-Bus tray's watcher coming
  std::unique_ptr<XEmbedTrayWatch> xembed_;       // an XEmbed tray coming
  std::unique_ptr<QSocketNotifier> xembedNews_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace tesmira
