// What asks the running program for something from outside its windows,
// heard by Qt's event loop: another copy's requests on the single instance's
// socket (a second start, tesmira --trigger), a termination signal, and the
// session manager's logoff or shutdown.
//
//   OutsideRequests outside(guard.get(), stopSignals, {
//       .request = [&](const ActivationRequest& r) { ... },
//       .stop = [&] { logic.SessionEnding(); view.EndQuietly(); },
//       .sessionEnding = [&] { logic.SessionEnding(); }});
#pragma once

#include <QtCore/QTimer>
#include <functional>
#include <memory>

#include "shell/single_instance_linux.h"
#include "shell/stop_signals_linux.h"

class QSocketNotifier;

namespace tesmira {

class OutsideRequests {
 public:
  struct Handlers {
    // Another copy asked for something; its launch feedback and its right to
    // the focus are this program's already.
    std::function<void(const ActivationRequest&)> request;
    // A termination signal came: save and end.
    std::function<void()> stop;
    // The session is about to end: save (the user may still cancel, so the
    // program stays).
    std::function<void()> sessionEnding;
  };

  // `guard` (nullptr without a single instance) and `stopSignals` outlive
  // this; after the QApplication.
  OutsideRequests(InstanceGuard* guard, StopSignals& stopSignals, Handlers handlers);
  ~OutsideRequests();
  OutsideRequests(const OutsideRequests&) = delete;
  OutsideRequests& operator=(const OutsideRequests&) = delete;

 private:
  void Serve();

  InstanceGuard* guard_;
  StopSignals& stopSignals_;
  Handlers handlers_;
  std::unique_ptr<QSocketNotifier> knock_;
  QTimer knocking_;  // looks again at connections whose request is still coming
  std::unique_ptr<QSocketNotifier> stopRequest_;
};

}  // namespace tesmira
