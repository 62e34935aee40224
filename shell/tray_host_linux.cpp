#include "shell/tray_host_linux.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QObject>
#include <QtCore/QSocketNotifier>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusServiceWatcher>
#include <QtDBus/QDBusVariant>
#include <utility>

#include "shell/desktop_x11.h"

namespace tesmira {

namespace {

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
class TrayHost::HostNews final : public QObject {
  Q_OBJECT
 public:
  explicit HostNews(std::function<void()> arrived) : arrived_(std::move(arrived)) {}
 public Q_SLOTS:
  void Arrived() { arrived_(); }

 private:
  std::function<void()> arrived_;
};

TrayHost::TrayHost(bool xembed) : xembed_(xembed) {}

TrayHost::~TrayHost() = default;

bool TrayHost::Present() const {
  if (StatusNotifierHostPresent()) return true;
  return xembed_ && XEmbedTrayPresent();
}

void TrayHost::Listen(std::function<void()> news) {
  news_ = std::move(news);
  if (watcher_ == nullptr && SessionBusThere() && QDBusConnection::sessionBus().isConnected()) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    watcher_ = std::make_unique<QDBusServiceWatcher>(kWatcherService, bus,
                                                     QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, [this] { news_(); });
    // A watcher that is there already announces each host that registers.
    hostNews_ = std::make_unique<HostNews>([this] { news_(); });
    bus.connect(kWatcherService, QStringLiteral("/StatusNotifierWatcher"), kWatcherService,
                QStringLiteral("StatusNotifierHostRegistered"), hostNews_.get(), SLOT(Arrived()));
  }
  if (xembedWatch_ == nullptr && xembed_) {
    xembedWatch_ = std::make_unique<XEmbedTrayWatch>();
    if (xembedWatch_->fd() >= 0) {
      xembedNews_ = std::make_unique<QSocketNotifier>(xembedWatch_->fd(), QSocketNotifier::Read);
      QObject::connect(xembedNews_.get(), &QSocketNotifier::activated, [this] {
        if (xembedWatch_ != nullptr && xembedWatch_->TakeNews()) news_();
      });
    }
  }
}

void TrayHost::StopListening() {
  hostNews_.reset();
  watcher_.reset();
  xembedNews_.reset();
  xembedWatch_.reset();
}

}  // namespace tesmira

#include "tray_host_linux.moc"
