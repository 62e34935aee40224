#include "app/linux/qt_tray_icon.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>
#include <utility>

#include "app/linux/qt_text.h"
#include "app/linux/x11_desktop.h"
#include "window/controls.h"
#include "window/main_window.h"

namespace tesmira {

namespace {

constexpr int kFirstLookMilliseconds = 1000;
constexpr int kPollMilliseconds = 3000;
constexpr int kDBusTimeoutMilliseconds = 300;

// The same question Qt asks before it uses the D-Bus tray. Auto-start is off:
// asking must not launch a watcher that some package left activatable.
bool StatusNotifierHostPresent() {
  // Without a session bus address libdbus would start a bus of its own
  // (dbus-launch) just to answer; no bus means no D-Bus tray anyway.
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
      (runtime.isEmpty() ||
       !QFileInfo::exists(QFile::decodeName(runtime) + QStringLiteral("/bus")))) {
    return false;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call << QStringLiteral("org.kde.StatusNotifierWatcher")
       << QStringLiteral("IsStatusNotifierHostRegistered");
  call.setAutoStartService(false);
  const QDBusMessage reply = bus.call(call, QDBus::Block, kDBusTimeoutMilliseconds);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

}  // namespace

QtTrayIcon::QtTrayIcon(MainWindow& logic, QIcon icon) : logic_(logic), icon_(std::move(icon)) {
  poll_.setInterval(kPollMilliseconds);
  QObject::connect(&poll_, &QTimer::timeout, [this] { LookForHost(); });
  // The first look waits until the window is up: it costs a D-Bus call and
  // an X connection, which the start-up does not need. A minimise before
  // then looks at once.
  QTimer::singleShot(kFirstLookMilliseconds, &poll_, [this] { LookForHost(); });
}

QtTrayIcon::~QtTrayIcon() = default;

bool QtTrayIcon::HostPresent() {
  if (StatusNotifierHostPresent()) return true;
  return QGuiApplication::platformName() == QLatin1String("xcb") && XEmbedTrayPresent();
}

void QtTrayIcon::LookForHost() {
  if (tray_ != nullptr) return;
  if (HostPresent()) {
    MakeIcon();
    poll_.stop();
  } else if (!poll_.isActive()) {
    poll_.start();
  }
}

void QtTrayIcon::MakeIcon() {
  menu_ = std::make_unique<QMenu>();
  for (const MenuItem& item : kTrayMenu) {
    QObject::connect(menu_->addAction(QtText(item.caption)), &QAction::triggered, [this, item] {
      item.id == kIdPmShow ? logic_.PMShowClick() : logic_.PMCloseClick();
    });
  }

  tray_ = std::make_unique<QSystemTrayIcon>(icon_);
  tray_->setToolTip(QtText(kAppTitle));
  tray_->setContextMenu(menu_.get());
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     // Any click restores; the right button opens the menu.
                     if (reason != QSystemTrayIcon::Context) logic_.PMShowClick();
                   });
}

bool QtTrayIcon::TakeWindow() {
  if (tray_ == nullptr) LookForHost();
  if (tray_ == nullptr || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
  tray_->show();
  return true;
}

}  // namespace tesmira
