#include "app/linux/qt_tray_icon.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>
#include <utility>

#include "shell/qt_text.h"
#include "window/controls.h"
#include "window/main_window.h"

namespace tesmira {

namespace {

constexpr int kFirstLookMilliseconds = 1000;

}  // namespace

QtTrayIcon::QtTrayIcon(MainWindow& logic, QIcon icon, bool xembed)
    : logic_(logic), icon_(std::move(icon)), host_(xembed) {
  // The first look waits until the window is up: it costs a D-Bus call and
  // an X connection, which the start-up does not need. A minimise before
  // then looks at once.
  QTimer::singleShot(kFirstLookMilliseconds, &alive_, [this] { LookForHost(); });
}

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::LookForHost() {
  if (tray_ != nullptr) return;
  if (host_.Present()) {
    MakeIcon();
    host_.StopListening();  // Qt follows the host from here on
    return;
  }
  host_.Listen([this] { LookForHost(); });
}

void QtTrayIcon::MakeIcon() {
  menu_ = std::make_unique<QMenu>();
  for (const MenuItem& item : kTrayMenu) {
    QObject::connect(menu_->addAction(QtText(item.caption)), &QAction::triggered,
                     [this, id = item.id] { Choose(id); });
  }

  tray_ = std::make_unique<QSystemTrayIcon>(icon_);
  tray_->setToolTip(QtText(kAppTitle));
  tray_->setContextMenu(menu_.get());
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     // Any click restores; the right button opens the menu.
                     if (reason != QSystemTrayIcon::Context) logic_.PmShowClick();
                   });
}

void QtTrayIcon::Choose(MenuId id) {
  switch (id) {
    case kIdPmShow:
      logic_.PmShowClick();
      return;
    case kIdPmHotKeys:
      logic_.PmHotKeysClick();
      return;
    case kIdPmClose:
      logic_.PmCloseClick();
      return;
  }
}

bool QtTrayIcon::TakeWindow() {
  if (tray_ == nullptr) LookForHost();
  if (tray_ == nullptr || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
  tray_->show();
  return true;
}

}  // namespace tesmira
