#include "app/linux/outside_requests.h"

#include <QtCore/QByteArray>
#include <QtCore/QSocketNotifier>
#include <QtGui/QGuiApplication>
#include <QtGui/QSessionManager>
#include <utility>

#include "shell/desktop_x11.h"

namespace tesmira {

namespace {

// Takes over another copy's launch feedback and its right to the focus,
// which the window may use next.
void TakeLaunchFeedback(const ActivationRequest& request) {
  // Qt's Wayland window takes the focus with the token in this variable.
  if (!request.activationToken.empty()) {
    qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(request.activationToken));
  }
  CompleteStartupNotification(request.startupId);
}

}  // namespace

OutsideRequests::OutsideRequests(InstanceGuard* guard, StopSignals& stopSignals, Handlers handlers)
    : guard_(guard), stopSignals_(stopSignals), handlers_(std::move(handlers)) {
  knocking_.setInterval(20);
  if (guard_ != nullptr && guard_->listenFd() >= 0) {
    knock_ = std::make_unique<QSocketNotifier>(guard_->listenFd(), QSocketNotifier::Read);
    QObject::connect(knock_.get(), &QSocketNotifier::activated, [this] { Serve(); });
    QObject::connect(&knocking_, &QTimer::timeout, [this] { Serve(); });
  }

  if (stopSignals_.fd() >= 0) {
    stopRequest_ = std::make_unique<QSocketNotifier>(stopSignals_.fd(), QSocketNotifier::Read);
    QObject::connect(stopRequest_.get(), &QSocketNotifier::activated, [this] {
      if (stopSignals_.Take() != 0) handlers_.stop();
    });
  }
#ifndef QT_NO_SESSIONMANAGER
  // Logoff or shutdown: the settings are saved before the session asks the
  // program to end; the user may still cancel, so the program stays.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
  // Qt 5 would close every window here, as Qt 6 no longer does: the window's
  // closing would end the program even when the logoff is cancelled.
  QGuiApplication::setFallbackSessionManagementEnabled(false);
#endif
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, &knocking_,
                   [this](QSessionManager&) { handlers_.sessionEnding(); });
#endif
}

OutsideRequests::~OutsideRequests() = default;

void OutsideRequests::Serve() {
  for (const ActivationRequest& request : guard_->Serve()) {
    TakeLaunchFeedback(request);
    handlers_.request(request);
  }
  if (guard_->NextDeadline()) {
    if (!knocking_.isActive()) knocking_.start();
  } else {
    knocking_.stop();
  }
}

}  // namespace tesmira
