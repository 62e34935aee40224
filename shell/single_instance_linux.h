// SingleInstance: one running copy of the program per user on Linux.
//
// The first copy holds an exclusive flock() on a lock file and listens on a
// local (AF_UNIX) socket beside it; a later copy finds the lock taken,
// connects and asks the first copy to come forward, passing on the
// start-up notification id its launcher gave it (X11 DESKTOP_STARTUP_ID,
// Wayland XDG_ACTIVATION_TOKEN), so the desktop lets the first copy's
// window take the focus and stops the launch feedback. A later copy may
// instead ask for a hot key's work (tesmira --trigger clipboard); it then
// waits for the first copy's answer that it took the request.
//
// On the socket a request is a few lines of text, and the answer one line:
//
//   ACTIVATE                  or  TRIGGER <the hot key's word: window/hot_key_table.h>
//   DESKTOP_STARTUP_ID=<id>
//   XDG_ACTIVATION_TOKEN=<token>
//                             <-  OK
//
// A copy that does not know a request closes the connection without "OK".
//
// The kernel drops a flock() with the last descriptor of its holder, so a
// copy that crashed holds nothing; the next copy to start takes the lock over
// and replaces the socket file the crashed copy left behind. Launches that
// race are decided by the lock alone: exactly one of them becomes the first.
//
//   InstancePaths paths = DefaultInstancePaths();
//   InstanceClaim claim = ClaimInstance(paths, RequestFromEnvironment());
//   if (claim.role == InstanceRole::Secondary) { /* tell the user, exit 0 */ }
//   // claim.guard stays alive for the life of the program; poll
//   // claim.guard->listenFd() and call Serve() when it is readable (and by
//   // NextDeadline() while connections are open).
//
// Nothing here uses a GUI library: the check runs before the GUI starts.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unique_fd.h"
#include "window/hot_key_table.h"
#include "window/platform.h"

namespace tesmira {

struct InstancePaths {
  std::filesystem::path lockFile;
  std::filesystem::path socketFile;
};

// In $XDG_RUNTIME_DIR (private to the user, emptied at logout), else in
// tesmira-<uid> of the temporary folder ($TMPDIR or /tmp), created with mode
// 0700. Any user can make that folder first: one that is not the user's own
// private folder (another's, open to others, a symbolic link) is not used,
// and $XDG_CACHE_HOME/tesmira-run (~/.cache) is instead; nullopt when no
// private folder can be had.
std::optional<InstancePaths> DefaultInstancePaths();

// What a later copy asks of the first one.
struct ActivationRequest {
  std::string startupId;        // DESKTOP_STARTUP_ID, empty when none
  std::string activationToken;  // XDG_ACTIVATION_TOKEN, empty when none
  // The hot key whose work the first copy is to do, exactly as if it had
  // been pressed; none: come forward.
  std::optional<HotKey> hotKey;
  friend bool operator==(const ActivationRequest&, const ActivationRequest&) = default;
};

// The ids this process was started with.
ActivationRequest RequestFromEnvironment();

// The first copy's hold on the lock and its listening socket; both are
// released when it is destroyed.
class InstanceGuard {
 public:
  // Takes over both descriptors; made by ClaimInstance.
  InstanceGuard(UniqueFd lockFd, UniqueFd listenFd, std::filesystem::path socketFile) noexcept
      : lockFd_(std::move(lockFd)),
        listenFd_(std::move(listenFd)),
        socketFile_(std::move(socketFile)) {}
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Readable when a later copy has connected; -1 when the socket could not
  // be made (the lock still holds, later copies then just give up).
  int listenFd() const noexcept { return listenFd_.get(); }

  // Never blocks: takes the connections waiting, reads what has arrived on
  // each, and answers and returns the requests that are complete. A
  // connection has a second for its whole request and 4 KiB; one that
  // dribbles, says nothing or says too much is closed unanswered. Call it
  // when listenFd() is readable, and again by NextDeadline() while
  // connections are open.
  std::vector<ActivationRequest> Serve();
  // When the next open connection runs out of time; none when none is open.
  std::optional<std::chrono::steady_clock::time_point> NextDeadline() const;

  // After fork(): this process lets go of its descriptors and leaves the
  // claim, the socket file included, to the other process.
  void LeaveToOtherProcess() noexcept;

 private:
  struct Peer {
    UniqueFd fd;
    std::string message;
    std::chrono::steady_clock::time_point deadline;
  };

  // In this order: the socket closes before the lock is let go.
  UniqueFd lockFd_;
  UniqueFd listenFd_;
  std::filesystem::path socketFile_;
  std::vector<Peer> peers_;  // connections whose request is still coming
};

enum class InstanceRole {
  First,        // this copy holds the lock
  Secondary,    // another copy runs; it was asked to come forward
  Unavailable,  // the lock file cannot be used at all
};

struct InstanceClaim {
  InstanceRole role = InstanceRole::Unavailable;
  std::unique_ptr<InstanceGuard> guard;  // set for First
  bool delivered = false;                // Secondary: the first copy got the request
  // Secondary, for a request with a hot key: the first copy answered that it
  // took the request (a plain request to come forward waits for no answer).
  bool accepted = false;
};

// Takes the lock, or hands `request` to the copy that holds it. A holder that
// does not answer yet (it is just starting) is tried again until `patience`
// runs out; one that went away meanwhile is succeeded. A request with a hot
// key waits up to `patience` in all for the holder's answer.
InstanceClaim ClaimInstance(const InstancePaths& paths, const ActivationRequest& request,
                            std::chrono::milliseconds patience = std::chrono::milliseconds(2000));

}  // namespace tesmira
