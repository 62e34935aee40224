// The interface tables of the two data-control protocols, for
// libwayland-client: ext_data_control_v1 (wayland-protocols 1.39 and later,
// the only one KWin offers from Plasma 6.5) and zwlr_data_control_unstable_v1
// (KWin 5.27, sway 1.7). Debian 12 ships neither protocol's XML, so the tables
// are written here by hand; the two protocols have the same requests and
// events in the same order, so one set of opcodes serves both.
//
// A data-control client reads and sets the clipboard and the primary
// selection of a seat without having the keyboard focus.
#pragma once

#include <wayland-client-core.h>

#include <cstdint>

namespace tesmira {

// One protocol's four interfaces.
struct DataControlInterfaces {
  const wl_interface* manager;
  const wl_interface* device;
  const wl_interface* source;
  const wl_interface* offer;
};

extern const DataControlInterfaces kExtDataControl;  // ext_data_control_*_v1, version 1
extern const DataControlInterfaces kWlrDataControl;  // zwlr_data_control_*_v1, version 2

// Requests. The primary selection needs zwlr version 2 (any ext version).
namespace data_control_request {
inline constexpr std::uint32_t kManagerCreateDataSource = 0;  // new source
inline constexpr std::uint32_t kManagerGetDataDevice = 1;     // new device, wl_seat
inline constexpr std::uint32_t kManagerDestroy = 2;
inline constexpr std::uint32_t kDeviceSetSelection = 0;  // source or null
inline constexpr std::uint32_t kDeviceDestroy = 1;
inline constexpr std::uint32_t kDeviceSetPrimarySelection = 2;  // source or null
inline constexpr std::uint32_t kSourceOffer = 0;                // mime type
inline constexpr std::uint32_t kSourceDestroy = 1;
inline constexpr std::uint32_t kOfferReceive = 0;  // mime type, fd
inline constexpr std::uint32_t kOfferDestroy = 1;
}  // namespace data_control_request

// Events, as listener structs in the order of the events.
struct DataControlDeviceListener {
  void (*data_offer)(void* data, wl_proxy* device, wl_proxy* offer);
  void (*selection)(void* data, wl_proxy* device, wl_proxy* offer);  // offer may be null
  void (*finished)(void* data, wl_proxy* device);
  void (*primary_selection)(void* data, wl_proxy* device, wl_proxy* offer);  // may be null
};
struct DataControlSourceListener {
  void (*send)(void* data, wl_proxy* source, const char* mime_type, std::int32_t fd);
  void (*cancelled)(void* data, wl_proxy* source);
};
struct DataControlOfferListener {
  void (*offer)(void* data, wl_proxy* offer, const char* mime_type);
};

}  // namespace tesmira
