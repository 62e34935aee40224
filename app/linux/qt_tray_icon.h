// QtTrayIcon: the notification-area icon of the Linux window, with the menu
// "Показать" / "Закрыть".
//
// Desktops show such icons through a StatusNotifierItem host on D-Bus (KDE,
// GNOME with the AppIndicator extension, Xfce, Fly, LXQt) or through the
// older XEmbed tray of X11 (trayer, stalonetray, many panels). Qt picks one of
// the two when the first QSystemTrayIcon of the process is made and never
// looks again, so the icon is made only once a host exists: until then a
// cheap check runs every few seconds (a D-Bus property and an X selection),
// and a host that appears later is picked up.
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

class QMenu;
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
  void MakeIcon();

  MainWindow& logic_;
  QIcon icon_;
  QTimer poll_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace tesmira
