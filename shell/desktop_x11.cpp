/*
 * Talks to the X server through xcb for two small jobs: finding or watching the owner of the tray
 * selection, and broadcasting the message that ends a start-up notification. XEmbedTrayPresent and
 * CompleteStartupNotification open a connection, use it and drop it on return. XEmbedTrayWatch
 * keeps its connection in connection_, which stays null when any step of its set-up fails; fd and
 * TakeNews both test for that. Built without xcb, the same functions exist but report no tray and
 * do nothing.
 */
#include "shell/desktop_x11.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#ifdef TESMIRA_HAVE_XCB
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "shell/xcb_atoms.h"
#include "shell/xcb_connection.h"
#endif

namespace tesmira {

#ifdef TESMIRA_HAVE_XCB

namespace {

// The screen pointer refers to setup data that xcb keeps with the connection, so the two travel
// together and the pointer must not outlive the connection.
struct Display {
  XcbConnection connection;
  xcb_screen_t* screen = nullptr;
};

// A short-lived connection to $DISPLAY.
Display OpenDisplay() {
  Display display;
  display.connection = ConnectXcb({}, &display.screen);
  return display;
}

// Takes the screen from the end of $DISPLAY: ":0.1" gives 1, ":0" gives 0. A dot before the last
// colon belongs to the host part, so "a.b:0" gives 0 as well, as does an unset variable.
int ScreenNumber() {
  const char* name = std::getenv("DISPLAY");
  const char* dot = name != nullptr ? std::strrchr(name, '.') : nullptr;
  const char* colon = name != nullptr ? std::strrchr(name, ':') : nullptr;
  return dot != nullptr && dot > colon ? std::atoi(dot + 1) : 0;
}

// Values with spaces, quotes or backslashes are quoted, with \ before " and \.
std::string QuotedValue(std::string_view value) {
  if (value.find_first_of(" \"\\") == std::string_view::npos) return std::string(value);
  // The value a "b" becomes "a \"b\"", outer quotes included.
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

bool XEmbedTrayPresent() {
  const Display display = OpenDisplay();
  if (!display.connection) return false;
  xcb_connection_t* connection = display.connection.get();
  const xcb_atom_t selection =
      InternAtom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(ScreenNumber()));
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection), nullptr);
  if (reply == nullptr) return false;
  const bool owned = reply->owner != XCB_WINDOW_NONE;
  // xcb replies are allocated with malloc and belong to the caller, so the owner is read out
  // before the free.
  std::free(reply);
  return owned;
}

struct XEmbedTrayWatch::Connection {
  Display display;
  std::uint8_t firstEvent = 0;
};

// Each early return closes the local connection and leaves connection_ null, so a watch that could
// not be set up behaves like one outside X11.
XEmbedTrayWatch::XEmbedTrayWatch() {
  Display display = OpenDisplay();
  if (!display.connection) return;
  xcb_connection_t* conn = display.connection.get();
  // This data belongs to xcb's cache for the connection and must not be freed. It is still valid
  // at the end of the constructor, because moving the display does not close the connection.
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(conn, &xcb_xfixes_id);
  if (xfixes == nullptr || xfixes->present == 0) return;
  // XFixes expects a client to negotiate the version before its other requests. The answer itself
  // is not used, only freed.
  std::free(xcb_xfixes_query_version_reply(
      conn, xcb_xfixes_query_version(conn, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
      nullptr));
  const xcb_atom_t selection = InternAtom(conn, "_NET_SYSTEM_TRAY_S" + std::to_string(ScreenNumber()));
  if (selection == XCB_ATOM_NONE) return;
  xcb_xfixes_select_selection_input(conn, display.screen->root, selection,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  // No reply is awaited after the selection request, so without the flush it could sit in xcb's
  // output buffer and no event would come.
  xcb_flush(conn);
  connection_ = std::make_unique<Connection>(Connection{std::move(display), xfixes->first_event});
}

// Defined here, where Connection is complete, since unique_ptr needs the full type to delete it.
XEmbedTrayWatch::~XEmbedTrayWatch() = default;

int XEmbedTrayWatch::fd() const noexcept {
  return connection_ ? xcb_get_file_descriptor(connection_->display.connection.get()) : -1;
}

bool XEmbedTrayWatch::TakeNews() {
  if (!connection_) return false;
  xcb_connection_t* conn = connection_->display.connection.get();
  bool changed = false;
  // Empties the queue without blocking, so several owner changes that arrived together yield a
  // single true.
  while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
    // The top bit only marks events sent by another client. Extension event codes start at a base
    // the server assigns, hence the sum with firstEvent below.
    const std::uint8_t type = event->response_type & 0x7F;
    changed = changed || type == connection_->firstEvent + XCB_XFIXES_SELECTION_NOTIFY;
    std::free(event);
  }
  // After this fd() returns -1, so a caller must stop watching the descriptor it had. A change
  // read before the loss is still returned.
  if (xcb_connection_has_error(conn) != 0) connection_.reset();  // the server went
  return changed;
}

void CompleteStartupNotification(std::string_view startupId) {
  if (startupId.empty()) return;
  const Display display = OpenDisplay();
  if (!display.connection) return;
  xcb_connection_t* connection = display.connection.get();
  const xcb_atom_t begin = InternAtom(connection, "_NET_STARTUP_INFO_BEGIN");
  const xcb_atom_t more = InternAtom(connection, "_NET_STARTUP_INFO");
  if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) return;

  // The message travels in 20-byte pieces, the first marked BEGIN, the
  // terminating zero byte included; the window names the sender.
  const xcb_window_t sender = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, display.screen->root, -100, -100, 1,
                    1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const std::string message = "remove: ID=" + QuotedValue(startupId);
  const std::size_t total = message.size() + 1;
  // A 30-character id without special characters makes 11 + 30 + 1 = 42 bytes, sent as pieces of
  // 20, 20 and 2. The event is zeroed anew for each piece, so the rest of the last one is zeros.
  for (std::size_t offset = 0; offset < total; offset += 20) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 8;
    event.window = sender;
    event.type = offset == 0 ? begin : more;
    const std::size_t count = std::min<std::size_t>(20, total - offset);
    std::memcpy(event.data.data8, message.c_str() + offset, count);
    xcb_send_event(connection, 0, display.screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                   reinterpret_cast<const char*>(&event));
  }
  xcb_destroy_window(connection, sender);
  // None of these requests has a reply to wait for, so the flush pushes them out before the
  // connection closes on return.
  xcb_flush(connection);
}

#else  // no xcb at build time

bool XEmbedTrayPresent() { return false; }
void CompleteStartupNotification(std::string_view) {}

struct XEmbedTrayWatch::Connection {};
XEmbedTrayWatch::XEmbedTrayWatch() = default;
XEmbedTrayWatch::~XEmbedTrayWatch() = default;
int XEmbedTrayWatch::fd() const noexcept { return -1; }
bool XEmbedTrayWatch::TakeNews() { return false; }

#endif

}  // namespace tesmira
