#include "app/linux/qt_tray_icon.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtDBus/QDBusConnection>
#include <QtCore/QSocketNotifier>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusServiceWatcher>
#include <QtDBus/QDBusVariant>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>
#include <functional>
#include <utility>

#include "app/linux/qt_text.h"
#include "app/linux/x11_desktop.h"
#include "window/controls.h"
#include "window/main_window.h"

namespace tesmira {

namespace {

constexpr int kFirstLookMilliseconds = 1000;
constexpr int kDBusTimeoutMilliseconds = 300;

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// A session bus to ask, without starting one.
bool SessionBusThere() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
         (!runtime.isEmpty() &&
          QFileInfo::exists(QFile::decodeName(runtime) + QStringLiteral("/bus")));
}

// The same question Qt asks before it uses the D-Bus tray. Auto-start is off:
// asking must not launch a watcher that some package left activatable.
bool StatusNotifierHostPresent() {
  // Without a session bus address libdbus would start a bus of its own
  // (dbus-launch) just to answer; no bus means no D-Bus tray anyway.
  if (!SessionBusThere()) return false;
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

// Receives the watcher's D-Bus signal (QDBusConnection connects only slots).
class QtTrayIcon::HostNews final : public QObject {
  Q_OBJECT
 public:
  explicit HostNews(std::function<void()> arrived) : arrived_(std::move(arrived)) {}
 public Q_SLOTS:
  void Arrived() { arrived_(); }

 private:
  std::function<void()> arrived_;
};

QtTrayIcon::QtTrayIcon(MainWindow& logic, QIcon icon) : logic_(logic), icon_(std::move(icon)) {
  // The first look waits until the window is up: it costs a D-Bus call and
  // an X connection, which the start-up does not need. A minimise before
  // then looks at once.
  QTimer::singleShot(kFirstLookMilliseconds, &alive_, [this] { LookForHost(); });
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
    // Qt follows the host from here on.
    hostNews_.reset();
    watcher_.reset();
    xembedNews_.reset();
    xembed_.reset();
    return;
  }
  ListenForHost();
}

void QtTrayIcon::ListenForHost() {
  if (watcher_ == nullptr && SessionBusThere() && QDBusConnection::sessionBus().isConnected()) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    watcher_ = std::make_unique<QDBusServiceWatcher>(kWatcherService, bus,
                                                     QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered,
                     [this] { LookForHost(); });
    // A watcher that is there already announces each host that registers.
    hostNews_ = std::make_unique<HostNews>([this] { LookForHost(); });
    bus.connect(kWatcherService, QStringLiteral("/StatusNotifierWatcher"), kWatcherService,
                QStringLiteral("StatusNotifierHostRegistered"), hostNews_.get(),
                SLOT(Arrived()));
  }
  if (xembed_ == nullptr && QGuiApplication::platformName() == QLatin1String("xcb")) {
    xembed_ = std::make_unique<XEmbedTrayWatch>();
    if (xembed_->fd() >= 0) {
      xembedNews_ = std::make_unique<QSocketNotifier>(xembed_->fd(), QSocketNotifier::Read);
      QObject::connect(xembedNews_.get(), &QSocketNotifier::activated, [this] {
        if (xembed_ != nullptr && xembed_->TakeNews()) LookForHost();
      });
    }
  }
}

void QtTrayIcon::MakeIcon() {
  menu_ = std::make_unique<QMenu>();
  for (const MenuItem& item : kTrayMenu) {
    QObject::connect(menu_->addAction(QtText(item.caption)), &QAction::triggered, [this, item] {
      item.id == kIdPmShow ? logic_.PmShowClick() : logic_.PmCloseClick();
    });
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

bool QtTrayIcon::TakeWindow() {
  if (tray_ == nullptr) LookForHost();
  if (tray_ == nullptr || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
  tray_->show();
  return true;
}

}  // namespace tesmira

#include "qt_tray_icon.moc"
