// The Linux program's clipboard and primary selection on Wayland, read and
// set without the keyboard focus. QClipboard cannot: Qt reads the selection
// only while one of its windows has the focus, and wlroots refuses a
// selection set without the serial of an input event. A data-control client
// can do both, and the hot key's work never has the focus: the user works in
// another program.
//
//   - The client has a Wayland connection of its own (not Qt's), binds the
//     first seat and ext_data_control_manager_v1, or else
//     zwlr_data_control_manager_v1 (version 2 for the primary selection).
//     Compositors without either (GNOME) leave available() false.
//   - ReadText asks the selection's owner for its text through a pipe and
//     waits for it while still handling the connection's events, so that a
//     read of our own selection from another program is served meanwhile.
//     Of our own selection it returns our text at once.
//   - WriteText makes this process the selection's owner: the text is
//     served, from Dispatch, to every program that pastes it, until another
//     program takes the selection. A reader that takes no text gets at most a
//     second of our time.
//
//   WaylandDataControl dataControl;
//   if (dataControl.available()) {
//     QSocketNotifier notifier(dataControl.fd(), QSocketNotifier::Read);
//     connect(&notifier, &QSocketNotifier::activated, [&] { dataControl.Dispatch(); });
//     const auto date = dataControl.ReadText(WaylandDataControl::Which::Primary, 500ms);
//     ...
//     dataControl.WriteText(WaylandDataControl::Which::Clipboard, words);
//   }
//
// Text is UTF-8 as the owner sends it. All calls are made from one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct wl_display;
struct wl_proxy;
struct wl_registry;

namespace tesmira {

struct DataControlInterfaces;

class WaylandDataControl {
 public:
  enum class Which { Clipboard, Primary };

  // Connects to `display` (nullptr: $WAYLAND_DISPLAY, as libwayland reads
  // it; the program makes one only in a Wayland session) over a connection of
  // its own and binds the first wl_seat and ext_data_control_manager_v1
  // (preferred) or zwlr_data_control_manager_v1 (>= v2 for the primary
  // selection; v1 gives the clipboard only). Never throws; see available().
  explicit WaylandDataControl(const char* display = nullptr);
  ~WaylandDataControl();
  WaylandDataControl(const WaylandDataControl&) = delete;
  WaylandDataControl& operator=(const WaylandDataControl&) = delete;

  // Connected, with a seat and a manager.
  bool available() const noexcept;
  // The primary selection can be read and set.
  bool hasPrimary() const noexcept;
  // "ext_data_control_manager_v1", "zwlr_data_control_manager_v1" or "".
  std::string_view protocol() const noexcept;
  // The connection's fd, for a QSocketNotifier; -1 when unavailable.
  int fd() const noexcept;

  // Reads and handles what arrived (without waiting) and sends what is
  // queued; false once the compositor is gone or has withdrawn data control.
  bool Dispatch();

  // The selection's text: in "text/plain;charset=utf-8", else "UTF8_STRING",
  // "text/plain", "STRING", "TEXT". Nothing when there is no selection, no
  // text in it, or its owner does not answer within `limit`. The selection
  // is the one current at the call (events are read first). Of a text
  // longer than `maxBytes` only the first maxBytes + 1 bytes are read.
  std::optional<std::string> ReadText(Which which, std::chrono::milliseconds limit,
                                      std::size_t maxBytes = SIZE_MAX);

  // Becomes the owner of the selection with `text`, offered in the text types
  // above. False when unavailable (or, for the primary selection, without
  // hasPrimary()).
  bool WriteText(Which which, std::string text);

  // This process owns the selection (WriteText, and no program took it since).
  bool owns(Which which) const noexcept;

 private:
  struct Offer {
    wl_proxy* proxy = nullptr;
    std::vector<std::string> mimeTypes;
    bool named = false;  // has been a selection (and is dropped once it is none)
  };
  struct Source {
    WaylandDataControl* owner = nullptr;
    wl_proxy* proxy = nullptr;
    std::string text;
  };

  void Connect(const char* display);
  void Close() noexcept;
  // Sends what is queued, waits up to `timeoutMs` (0: not at all, -1: no
  // limit) for the connection or `extraFd` to become readable, and handles
  // the events that came. `extraReady` tells whether `extraFd` is readable or
  // closed. False when the connection is broken.
  bool Pump(int timeoutMs, int extraFd = -1, bool* extraReady = nullptr);
  // A sync request answered within `deadline`: every event sent before it
  // has been handled.
  bool Roundtrip(std::chrono::steady_clock::time_point deadline);
  void DestroyOffer(Offer* offer) noexcept;
  void DropUnusedOffers() noexcept;
  void DestroySource(Source& source) noexcept;
  void DestroyDataControl() noexcept;
  Offer*& Current(Which which) noexcept;
  Source& Own(Which which) noexcept;

  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
  static void OnDataOffer(void* data, wl_proxy* device, wl_proxy* offer);
  static void OnSelection(void* data, wl_proxy* device, wl_proxy* offer);
  static void OnPrimarySelection(void* data, wl_proxy* device, wl_proxy* offer);
  static void OnFinished(void* data, wl_proxy* device);
  static void OnOfferMimeType(void* data, wl_proxy* offer, const char* mimeType);
  static void OnSend(void* data, wl_proxy* source, const char* mimeType, std::int32_t fd);
  static void OnCancelled(void* data, wl_proxy* source);

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  std::uint32_t seatName_ = 0;  // globals seen by the first roundtrip
  std::uint32_t extName_ = 0;
  std::uint32_t wlrName_ = 0;
  std::uint32_t wlrVersion_ = 0;
  wl_proxy* seat_ = nullptr;
  wl_proxy* manager_ = nullptr;
  std::uint32_t managerVersion_ = 0;
  const DataControlInterfaces* interfaces_ = nullptr;
  wl_proxy* device_ = nullptr;
  bool finished_ = false;  // the compositor withdrew data control
  bool broken_ = false;    // the connection failed

  std::vector<Offer*> offers_;  // announced and not yet destroyed; owned
  Offer* clipboard_ = nullptr;  // the current selections' offers, or null
  Offer* primary_ = nullptr;
  Source ownClipboard_;
  Source ownPrimary_;
};

}  // namespace tesmira
