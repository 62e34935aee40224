/*
 * Read drives everything: Connect supplies the connection, the requestor window and the atoms, the
 * owner is looked up, and the text is asked for as UTF8_STRING, then as STRING. The owner writes
 * its answer into a property on the reader's own window and announces it with an event, which
 * WaitForNotify picks out while it runs the caller's idle work. Connect has to come first, since
 * the other steps use the members it sets.
 */
#include "shell/selection_reader_x11.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "shell/xcb_atoms.h"

namespace tesmira {
namespace {

constexpr int kPollMs = 10;

// STRING is Latin-1.
std::string Utf8FromLatin1(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, 0xE9 would be negative and pass the ASCII test below.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8.push_back(c);
    } else {
      // 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      utf8.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return utf8;
}

}  // namespace

X11SelectionReader::X11SelectionReader(std::string display) : connection_(std::move(display)) {}

X11SelectionReader::~X11SelectionReader() = default;

bool X11SelectionReader::Connect() {
  conn_ = connection_.Ensure([this](xcb_connection_t* conn, xcb_window_t root) {
    window_ = xcb_generate_id(conn);
    xcb_create_window(conn, 0, window_, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    clipboard_ = InternAtom(conn, "CLIPBOARD");
    utf8_ = InternAtom(conn, "UTF8_STRING");
    incr_ = InternAtom(conn, "INCR");
    property_ = InternAtom(conn, "TESMIRA_SELECTION");
  });
  return conn_ != nullptr;
}

bool X11SelectionReader::WaitForNotify(std::chrono::steady_clock::time_point deadline,
                                       const std::function<void()>& idle,
                                       xcb_selection_notify_event_t& notify) {
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
      // The owner's answer comes through SendEvent, which sets the top bit of the type: 31 arrives
      // as 159, so the bit is masked off.
      const bool ours = (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
                        reinterpret_cast<xcb_selection_notify_event_t*>(event)->requestor ==
                            window_;
      if (ours) std::memcpy(&notify, event, sizeof notify);
      std::free(event);
      if (ours) return true;
    }
    // A null event means either an empty queue or a broken connection; this tells them apart. The
    // deadline is tested only after the queue is drained, so an answer already here still counts.
    if (xcb_connection_has_error(conn_) != 0) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (idle) idle();
    pollfd watched{xcb_get_file_descriptor(conn_), POLLIN, 0};
    ::poll(&watched, 1, kPollMs);
  }
}

X11SelectionReader::Result X11SelectionReader::Read(Which which, std::size_t maxBytes,
                                                    std::chrono::milliseconds limit,
                                                    const std::function<void()>& idle) {
  if (!Connect()) return {Kind::Silent, {}};
  const xcb_atom_t selection = which == Which::Primary ? xcb_atom_t{XCB_ATOM_PRIMARY} : clipboard_;
  XcbPtr<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(conn_, xcb_get_selection_owner(conn_, selection), nullptr));
  if (owner == nullptr || owner->owner == XCB_NONE) return {Kind::None, {}};

  // Both targets share this one deadline.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // UTF-8 first; a program of the old kind may give only STRING.
  for (const xcb_atom_t target : {utf8_, xcb_atom_t{XCB_ATOM_STRING}}) {
    // An earlier answer left in the property must not be taken for this one.
    xcb_delete_property(conn_, window_, property_);
    xcb_convert_selection(conn_, window_, selection, target, property_, XCB_CURRENT_TIME);
    // Polling for events does not send buffered requests; unflushed, this one could sit here until
    // the deadline.
    xcb_flush(conn_);
    xcb_selection_notify_event_t notify{};
    if (!WaitForNotify(deadline, idle, notify)) return {Kind::Silent, {}};
    if (notify.property == XCB_NONE) continue;  // not in this form
    // One more byte than the caller uses tells a longer text; the rest stays
    // with the owner.
    const auto words = static_cast<std::uint32_t>((maxBytes + 1 + 3) / 4);
    XcbPtr<xcb_get_property_reply_t> value(xcb_get_property_reply(
        conn_,
        xcb_get_property(conn_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
        nullptr));
    if (value == nullptr) return {Kind::None, {}};
    if (value->type == incr_) return {Kind::TooLong, {}};
    if (value->format != 8) continue;
    // For maxBytes 512 the request is 129 words, up to 516 bytes; this trims them to 513.
    const auto length = std::min<std::size_t>(
        static_cast<std::size_t>(xcb_get_property_value_length(value.get())), maxBytes + 1);
    const std::string_view bytes(static_cast<const char*>(xcb_get_property_value(value.get())),
                                 length);
    // The cut may split the last UTF-8 character, and Latin-1 may grow to twice its length, 513
    // bytes to 1026.
    return {Kind::Text, target == utf8_ ? std::string(bytes) : Utf8FromLatin1(bytes)};
  }
  return {Kind::None, {}};
}

}  // namespace tesmira
