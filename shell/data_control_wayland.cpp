#include "shell/data_control_wayland.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/file_posix.h"
#include "shell/data_control_protocols.h"

namespace tesmira {
namespace {

namespace request = data_control_request;
using Clock = std::chrono::steady_clock;

// The text types, best first: what Qt and GTK offer on Wayland, then the
// names X11 programs bring through Xwayland.
constexpr std::array<const char*, 5> kTextTypes = {
    "text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT",
};

// How long a program that asked for our text may keep us waiting.
constexpr std::chrono::milliseconds kServeLimit{1000};
// How long the connection's set-up may take.
constexpr std::chrono::milliseconds kConnectLimit{2000};

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return -1;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Writes `text` to a pipe and closes it. The reader is another program: it
// may read slowly, not at all, or be gone (which would raise SIGPIPE, whose
// default action ends the process: it is blocked around the writes, and one
// they raised is taken back before it is unblocked).
void ServeText(std::string_view text, int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  sigset_t sigpipe, previous, pending;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &sigpipe, &previous);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

  // A reader that has gone (EPIPE) or stopped reading ends the write.
  (void)WriteAll(fd, text, Clock::now() + kServeLimit);

  if (!wasPending) {
    const timespec now{};
    while (sigtimedwait(&sigpipe, nullptr, &now) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(fd);
}

// libwayland reads a listener as an array of function pointers in the order
// of the interface's events, and never writes to it.
template <class Listener>
void AddListener(wl_proxy* proxy, const Listener& listener, void* data) noexcept {
  wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener)),
                        data);
}

void DestroyProxy(wl_proxy* proxy, std::uint32_t destroyRequest) noexcept {
  wl_proxy_marshal_flags(proxy, destroyRequest, nullptr, wl_proxy_get_version(proxy),
                         WL_MARSHAL_FLAG_DESTROY);
}

}  // namespace

WaylandDataControl::WaylandDataControl(const char* display) {
  ownClipboard_.owner = this;
  ownPrimary_.owner = this;
  Connect(display);
}

WaylandDataControl::~WaylandDataControl() { Close(); }

void WaylandDataControl::Connect(const char* display) {
  display_ = wl_display_connect(display);
  if (display_ == nullptr) return;
  static const wl_registry_listener registryListener = {&OnGlobal, &OnGlobalRemove};
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &registryListener, this);
  const auto deadline = Clock::now() + kConnectLimit;
  if (!Roundtrip(deadline) || seatName_ == 0 || (extName_ == 0 && wlrName_ == 0)) {
    Close();  // no data control here (GNOME): no connection kept for nothing
    return;
  }

  seat_ = static_cast<wl_proxy*>(wl_registry_bind(registry_, seatName_, &wl_seat_interface, 1));
  if (extName_ != 0) {
    interfaces_ = &kExtDataControl;
    managerVersion_ = 1;
  } else {
    interfaces_ = &kWlrDataControl;
    managerVersion_ = std::min<std::uint32_t>(wlrVersion_, 2);
  }
  manager_ = static_cast<wl_proxy*>(wl_registry_bind(registry_, extName_ != 0 ? extName_ : wlrName_,
                                                     interfaces_->manager, managerVersion_));
  device_ = wl_proxy_marshal_flags(manager_, request::kManagerGetDataDevice, interfaces_->device,
                                   managerVersion_, 0, nullptr, seat_);
  static const DataControlDeviceListener deviceListener = {&OnDataOffer, &OnSelection, &OnFinished,
                                                           &OnPrimarySelection};
  AddListener(device_, deviceListener, this);
  // The current selections arrive right after the device is made.
  Roundtrip(deadline);
}

void WaylandDataControl::Close() noexcept {
  if (display_ == nullptr) return;
  DestroyDataControl();
  if (seat_ != nullptr) wl_proxy_destroy(seat_);
  seat_ = nullptr;
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  registry_ = nullptr;
  wl_display_disconnect(display_);
  display_ = nullptr;
}

void WaylandDataControl::DestroyDataControl() noexcept {
  DestroySource(ownClipboard_);
  DestroySource(ownPrimary_);
  clipboard_ = nullptr;
  primary_ = nullptr;
  while (!offers_.empty()) DestroyOffer(offers_.back());
  if (device_ != nullptr) DestroyProxy(device_, request::kDeviceDestroy);
  device_ = nullptr;
  if (manager_ != nullptr) DestroyProxy(manager_, request::kManagerDestroy);
  manager_ = nullptr;
}

bool WaylandDataControl::available() const noexcept {
  return display_ != nullptr && !broken_ && !finished_ && device_ != nullptr;
}

bool WaylandDataControl::hasPrimary() const noexcept {
  return available() && (interfaces_ == &kExtDataControl || managerVersion_ >= 2);
}

std::string_view WaylandDataControl::protocol() const noexcept {
  return available() ? interfaces_->manager->name : "";
}

int WaylandDataControl::fd() const noexcept {
  return available() ? wl_display_get_fd(display_) : -1;
}

bool WaylandDataControl::Dispatch() { return available() && Pump(0) && available(); }

bool WaylandDataControl::Pump(int timeoutMs, int extraFd, bool* extraReady) {
  if (extraReady != nullptr) *extraReady = false;
  if (display_ == nullptr || broken_) return false;
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) {
      broken_ = true;
      return false;
    }
  }
  short events = POLLIN;
  if (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) {
      wl_display_cancel_read(display_);
      broken_ = true;
      return false;
    }
    events |= POLLOUT;  // the socket is full: wait until the compositor takes more
  }
  std::array<pollfd, 2> fds = {pollfd{wl_display_get_fd(display_), events, 0},
                               pollfd{extraFd, POLLIN, 0}};
  const int ready = ::poll(fds.data(), extraFd >= 0 ? 2 : 1, timeoutMs);
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
    if (wl_display_read_events(display_) < 0) {
      broken_ = true;
      return false;
    }
  } else {
    wl_display_cancel_read(display_);
  }
  if (extraReady != nullptr && ready > 0 && extraFd >= 0) {
    *extraReady = (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
  }
  if (wl_display_dispatch_pending(display_) < 0) {
    broken_ = true;
    return false;
  }
  return true;
}

bool WaylandDataControl::Roundtrip(Clock::time_point deadline) {
  if (display_ == nullptr || broken_) return false;
  bool done = false;
  static const wl_callback_listener doneListener = {
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &doneListener, &done);
  while (!done) {
    const int left = MillisecondsUntil(deadline);
    if (left < 0 || !Pump(left)) break;
  }
  wl_callback_destroy(callback);
  return done;
}

std::optional<std::string> WaylandDataControl::ReadText(Which which,
                                                        std::chrono::milliseconds limit,
                                                        std::size_t maxBytes) {
  if (which == Which::Primary ? !hasPrimary() : !available()) return std::nullopt;
  const auto deadline = Clock::now() + limit;
  if (!Roundtrip(deadline) || !available()) return std::nullopt;
  if (owns(which)) return Own(which).text;
  const Offer* offer = Current(which);
  if (offer == nullptr) return std::nullopt;
  const auto type = std::find_if(kTextTypes.begin(), kTextTypes.end(), [&](const char* t) {
    return std::find(offer->mimeTypes.begin(), offer->mimeTypes.end(), t) != offer->mimeTypes.end();
  });
  if (type == kTextTypes.end()) return std::nullopt;

  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;
  // libwayland sends a copy of the write end; ours is closed so that the
  // owner's close is the end of the text.
  wl_proxy_marshal_flags(offer->proxy, request::kOfferReceive, nullptr,
                         wl_proxy_get_version(offer->proxy), 0, *type, pipe[1]);
  ::close(pipe[1]);

  std::string text;
  bool complete = false;
  while (!complete) {
    const int left = MillisecondsUntil(deadline);
    bool readable = false;
    // Events go on being handled: the owner may be a program reading our
    // own selection at this moment, waiting for us.
    if (left < 0 || !Pump(left, pipe[0], &readable)) break;
    if (!readable) continue;
    char buffer[16384];
    for (;;) {
      const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
      if (got > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
        // Enough to tell: the rest stays unread (the owner sees the pipe
        // closed).
        if (text.size() > maxBytes) {
          text.resize(maxBytes + 1);
          complete = true;
          break;
        }
      } else if (got == 0) {
        complete = true;
        break;
      } else if (errno == EAGAIN || errno == EINTR) {
        break;
      } else {
        ::close(pipe[0]);
        return std::nullopt;
      }
    }
  }
  ::close(pipe[0]);
  if (!complete) return std::nullopt;
  return text;
}

bool WaylandDataControl::WriteText(Which which, std::string text) {
  if (which == Which::Primary ? !hasPrimary() : !available()) return false;
  wl_proxy* proxy = wl_proxy_marshal_flags(manager_, request::kManagerCreateDataSource,
                                           interfaces_->source, managerVersion_, 0, nullptr);
  if (proxy == nullptr) return false;
  for (const char* type : kTextTypes) {
    wl_proxy_marshal_flags(proxy, request::kSourceOffer, nullptr, managerVersion_, 0, type);
  }
  Source& source = Own(which);
  static const DataControlSourceListener sourceListener = {&OnSend, &OnCancelled};
  AddListener(proxy, sourceListener, &source);
  wl_proxy_marshal_flags(
      device_,
      which == Which::Primary ? request::kDeviceSetPrimarySelection : request::kDeviceSetSelection,
      nullptr, managerVersion_, 0, proxy);
  // The previous source goes after the new one took its place, so that the
  // selection is never empty in between.
  DestroySource(source);
  source.proxy = proxy;
  source.text = std::move(text);
  wl_display_flush(display_);
  return true;
}

bool WaylandDataControl::owns(Which which) const noexcept {
  return (which == Which::Primary ? ownPrimary_ : ownClipboard_).proxy != nullptr;
}

WaylandDataControl::Offer*& WaylandDataControl::Current(Which which) noexcept {
  return which == Which::Primary ? primary_ : clipboard_;
}

WaylandDataControl::Source& WaylandDataControl::Own(Which which) noexcept {
  return which == Which::Primary ? ownPrimary_ : ownClipboard_;
}

void WaylandDataControl::DestroyOffer(Offer* offer) noexcept {
  DestroyProxy(offer->proxy, request::kOfferDestroy);
  offers_.erase(std::remove(offers_.begin(), offers_.end(), offer), offers_.end());
  delete offer;
}

void WaylandDataControl::DropUnusedOffers() noexcept {
  // An offer is announced before the event that makes it a selection; until
  // then it stays.
  std::vector<Offer*> unused;
  for (Offer* offer : offers_) {
    if (offer->named && offer != clipboard_ && offer != primary_) unused.push_back(offer);
  }
  for (Offer* offer : unused) DestroyOffer(offer);
}

void WaylandDataControl::DestroySource(Source& source) noexcept {
  if (source.proxy != nullptr) DestroyProxy(source.proxy, request::kSourceDestroy);
  source.proxy = nullptr;
  source.text.clear();
}

void WaylandDataControl::OnGlobal(void* data, wl_registry*, std::uint32_t name,
                                  const char* interface, std::uint32_t version) {
  auto* self = static_cast<WaylandDataControl*>(data);
  const std::string_view which = interface;
  if (which == wl_seat_interface.name && self->seatName_ == 0) {
    self->seatName_ = name;
  } else if (which == kExtDataControl.manager->name) {
    self->extName_ = name;
  } else if (which == kWlrDataControl.manager->name) {
    self->wlrName_ = name;
    self->wlrVersion_ = version;
  }
}

void WaylandDataControl::OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

void WaylandDataControl::OnDataOffer(void* data, wl_proxy*, wl_proxy* proxy) {
  auto* self = static_cast<WaylandDataControl*>(data);
  auto* offer = new Offer{proxy, {}, false};
  static const DataControlOfferListener offerListener = {&OnOfferMimeType};
  AddListener(proxy, offerListener, offer);
  self->offers_.push_back(offer);
}

void WaylandDataControl::OnOfferMimeType(void* data, wl_proxy*, const char* mimeType) {
  static_cast<Offer*>(data)->mimeTypes.emplace_back(mimeType);
}

void WaylandDataControl::OnSelection(void* data, wl_proxy*, wl_proxy* proxy) {
  auto* self = static_cast<WaylandDataControl*>(data);
  auto* offer = proxy != nullptr ? static_cast<Offer*>(wl_proxy_get_user_data(proxy)) : nullptr;
  if (offer != nullptr) offer->named = true;
  self->clipboard_ = offer;
  self->DropUnusedOffers();
}

void WaylandDataControl::OnPrimarySelection(void* data, wl_proxy*, wl_proxy* proxy) {
  auto* self = static_cast<WaylandDataControl*>(data);
  auto* offer = proxy != nullptr ? static_cast<Offer*>(wl_proxy_get_user_data(proxy)) : nullptr;
  if (offer != nullptr) offer->named = true;
  self->primary_ = offer;
  self->DropUnusedOffers();
}

void WaylandDataControl::OnFinished(void* data, wl_proxy*) {
  // The compositor took data control back (the manager's global went away):
  // every object of it is inert now.
  auto* self = static_cast<WaylandDataControl*>(data);
  self->DestroyDataControl();
  self->finished_ = true;
}

void WaylandDataControl::OnSend(void* data, wl_proxy*, const char*, std::int32_t fd) {
  ServeText(static_cast<Source*>(data)->text, fd);
}

void WaylandDataControl::OnCancelled(void* data, wl_proxy* proxy) {
  // Another program took the selection.
  auto* source = static_cast<Source*>(data);
  if (source->proxy == proxy) source->owner->DestroySource(*source);
}

}  // namespace tesmira
