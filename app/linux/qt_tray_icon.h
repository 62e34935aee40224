// QtTrayIcon: the notification-area icon of the Linux window, with the menu
// "Показать" / "Закрыть". The icon is made once the desktop has a tray host
// to show it (shell/tray_host_linux); until then the program listens for
// one.
//
// While no host exists, minimising leaves an ordinary minimised window: the
// window is never hidden into nothing.
//
//   QtTrayIcon tray(logic, icon, session.qtOnX11());
//   view.SetMinimizeToTray([&tray] { return tray.TakeWindow(); });
#pragma once

#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <memory>

#include "shell/tray_host_linux.h"
#include "window/control_ids.h"

class QMenu;
class QSystemTrayIcon;

namespace tesmira {

class MainWindow;

class QtTrayIcon {
 public:
  // `xembed`: the XEmbed tray of X11 counts too (Qt talks X11).
  QtTrayIcon(MainWindow& logic, QIcon icon, bool xembed);
  ~QtTrayIcon();
  QtTrayIcon(const QtTrayIcon&) = delete;
  QtTrayIcon& operator=(const QtTrayIcon&) = delete;

  // Called when the user minimises the window: shows the icon and answers
  // true when a tray is there to hold it (the caller then hides the window).
  bool TakeWindow();

 private:
  void LookForHost();
  void MakeIcon();
  void Choose(MenuId id);  // an item of kTrayMenu

  MainWindow& logic_;
  QIcon icon_;
  QObject alive_;  // what runs later runs only while this lives
  TrayHost host_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace tesmira
