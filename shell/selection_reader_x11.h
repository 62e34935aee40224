// Reading another program's selection (PRIMARY or CLIPBOARD) on X11 with a
// deadline, over a connection of its own.
//
// A toolkit's own read waits for the selection's owner as long as it likes
// (Qt: five seconds a read, and a hot key makes several), so a frozen editor
// that owns the clipboard would freeze this program too. Here the owner gets
// `limit` to answer; meanwhile `idle` runs, so the program's event loop goes
// on (and this program answers when it owns the selection itself).
//
// Only as much is read as the caller can use: of a text longer than
// `maxBytes` the first maxBytes + 1 bytes, taken from the property without
// copying the rest; a transfer in pieces (INCR, which owners use for large
// data) is not begun at all and reads as too long.
//
//   X11SelectionReader reader;
//   const auto read = reader.Read(X11SelectionReader::Which::Clipboard, 512, 1s, idle);
//   if (read.kind == X11SelectionReader::Kind::Text) use(read.text);
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "shell/xcb_connection.h"

namespace tesmira {

class X11SelectionReader {
 public:
  enum class Which { Primary, Clipboard };
  enum class Kind {
    Text,     // `text` holds the text (of a long one, its beginning)
    TooLong,  // the owner offered it in pieces: far longer than `maxBytes`
    None,     // no owner, or no text to be had
    Silent,   // the owner did not answer in time, or no X server
  };
  struct Result {
    Kind kind = Kind::None;
    std::string text;  // UTF-8
  };

  // `display` empty means $DISPLAY. Connects at the first read.
  explicit X11SelectionReader(std::string display = {});
  ~X11SelectionReader();
  X11SelectionReader(const X11SelectionReader&) = delete;
  X11SelectionReader& operator=(const X11SelectionReader&) = delete;

  Result Read(Which which, std::size_t maxBytes, std::chrono::milliseconds limit,
              const std::function<void()>& idle = {});

 private:
  bool Connect();
  // Waits for the SelectionNotify of our request; false at the deadline.
  bool WaitForNotify(std::chrono::steady_clock::time_point deadline,
                     const std::function<void()>& idle, xcb_selection_notify_event_t& notify);

  OwnXcbConnection connection_;
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t window_ = XCB_NONE;  // the requestor: a window of our own, never shown
  xcb_atom_t clipboard_ = XCB_NONE, utf8_ = XCB_NONE, incr_ = XCB_NONE, property_ = XCB_NONE;
};

}  // namespace tesmira
