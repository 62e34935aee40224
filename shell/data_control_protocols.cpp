#include "shell/data_control_protocols.h"

#include <wayland-client-protocol.h>

namespace tesmira {
namespace {

// The tables point at each other (a device's events create offers, the
// manager's requests create devices and sources), so the interfaces are
// declared before the messages that name them.
extern const wl_interface kExtManager;
extern const wl_interface kExtDevice;
extern const wl_interface kExtSource;
extern const wl_interface kExtOffer;
extern const wl_interface kWlrManager;
extern const wl_interface kWlrDevice;
extern const wl_interface kWlrSource;
extern const wl_interface kWlrOffer;

// Argument types, one entry per argument: the interface of an object or a
// new object, nullptr for strings and fds. Signatures: "n" new object, "o"
// object ("?" allows null), "s" string, "h" fd; a leading number is the
// version the message came in.
const wl_interface* kNoTypes[] = {nullptr, nullptr};

const wl_interface* kExtNewSource[] = {&kExtSource};
const wl_interface* kExtNewDeviceForSeat[] = {&kExtDevice, &wl_seat_interface};
const wl_interface* kExtSourceArg[] = {&kExtSource};
const wl_interface* kExtOfferArg[] = {&kExtOffer};

const wl_interface* kWlrNewSource[] = {&kWlrSource};
const wl_interface* kWlrNewDeviceForSeat[] = {&kWlrDevice, &wl_seat_interface};
const wl_interface* kWlrSourceArg[] = {&kWlrSource};
const wl_interface* kWlrOfferArg[] = {&kWlrOffer};

// clang-format off
const wl_message kExtManagerRequests[] = {
    {"create_data_source", "n", kExtNewSource},
    {"get_data_device", "no", kExtNewDeviceForSeat},
    {"destroy", "", kNoTypes},
};
const wl_message kExtDeviceRequests[] = {
    {"set_selection", "?o", kExtSourceArg},
    {"destroy", "", kNoTypes},
    {"set_primary_selection", "?o", kExtSourceArg},
};
const wl_message kExtDeviceEvents[] = {
    {"data_offer", "n", kExtOfferArg},
    {"selection", "?o", kExtOfferArg},
    {"finished", "", kNoTypes},
    {"primary_selection", "?o", kExtOfferArg},
};
const wl_message kExtSourceRequests[] = {
    {"offer", "s", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_message kExtSourceEvents[] = {
    {"send", "sh", kNoTypes},
    {"cancelled", "", kNoTypes},
};
const wl_message kExtOfferRequests[] = {
    {"receive", "sh", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_message kExtOfferEvents[] = {
    {"offer", "s", kNoTypes},
};

const wl_message kWlrManagerRequests[] = {
    {"create_data_source", "n", kWlrNewSource},
    {"get_data_device", "no", kWlrNewDeviceForSeat},
    {"destroy", "", kNoTypes},
};
const wl_message kWlrDeviceRequests[] = {
    {"set_selection", "?o", kWlrSourceArg},
    {"destroy", "", kNoTypes},
    {"set_primary_selection", "2?o", kWlrSourceArg},
};
const wl_message kWlrDeviceEvents[] = {
    {"data_offer", "n", kWlrOfferArg},
    {"selection", "?o", kWlrOfferArg},
    {"finished", "", kNoTypes},
    {"primary_selection", "2?o", kWlrOfferArg},
};
const wl_message kWlrSourceRequests[] = {
    {"offer", "s", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_message kWlrSourceEvents[] = {
    {"send", "sh", kNoTypes},
    {"cancelled", "", kNoTypes},
};
const wl_message kWlrOfferRequests[] = {
    {"receive", "sh", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_message kWlrOfferEvents[] = {
    {"offer", "s", kNoTypes},
};

//                                 name, version, requests, events
const wl_interface kExtManager = {"ext_data_control_manager_v1", 1, 3, kExtManagerRequests, 0, nullptr};
const wl_interface kExtDevice = {"ext_data_control_device_v1", 1, 3, kExtDeviceRequests, 4, kExtDeviceEvents};
const wl_interface kExtSource = {"ext_data_control_source_v1", 1, 2, kExtSourceRequests, 2, kExtSourceEvents};
const wl_interface kExtOffer = {"ext_data_control_offer_v1", 1, 2, kExtOfferRequests, 1, kExtOfferEvents};

const wl_interface kWlrManager = {"zwlr_data_control_manager_v1", 2, 3, kWlrManagerRequests, 0, nullptr};
const wl_interface kWlrDevice = {"zwlr_data_control_device_v1", 2, 3, kWlrDeviceRequests, 4, kWlrDeviceEvents};
const wl_interface kWlrSource = {"zwlr_data_control_source_v1", 2, 2, kWlrSourceRequests, 2, kWlrSourceEvents};
const wl_interface kWlrOffer = {"zwlr_data_control_offer_v1", 2, 2, kWlrOfferRequests, 1, kWlrOfferEvents};
// clang-format on

}  // namespace

const DataControlInterfaces kExtDataControl = {&kExtManager, &kExtDevice, &kExtSource, &kExtOffer};
const DataControlInterfaces kWlrDataControl = {&kWlrManager, &kWlrDevice, &kWlrSource, &kWlrOffer};

}  // namespace tesmira
