// Reading another program's selection with a deadline, against a real X
// server: the other program is a client of the test's that owns PRIMARY or
// CLIPBOARD and answers requests from inside the reader's wait (its `idle`),
// or never answers at all.
#include "shell/selection_reader_x11.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/linux/x11_client.h"
#include "tests/linux/x11_server.h"

namespace tesmira {
namespace {

using namespace std::chrono_literals;
using x11test::TestClient;
using Reader = X11SelectionReader;

// Owns a selection and serves it as the row says.
class Owner : public TestClient {
 public:
  enum class Answer {
    Utf8,        // as UTF8_STRING
    StringOnly,  // refuses UTF8_STRING, gives STRING (Latin-1)
    Incr,        // announces a transfer in pieces
    Never,       // a frozen program: takes the request and says nothing
  };

  Owner(const std::string& display, xcb_atom_t selection, std::string text, Answer answer)
      : TestClient(display), selection_(selection), text_(std::move(text)), answer_(answer) {
    window_ = xcb_generate_id(conn_);
    xcb_create_window(conn_, 0, window_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(conn_, window_, selection_, XCB_CURRENT_TIME);
    Sync();
  }

  // Answers what has arrived.
  void Serve() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
      if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST) {
        Respond(*reinterpret_cast<xcb_selection_request_event_t*>(event));
      }
      std::free(event);
    }
  }

 private:
  void Respond(const xcb_selection_request_event_t& request) {
    ++requests;
    if (answer_ == Answer::Never) return;
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_NONE;
    const xcb_atom_t utf8 = Atom("UTF8_STRING");
    if (answer_ == Answer::Incr && request.target == utf8) {
      const std::uint32_t size = static_cast<std::uint32_t>(text_.size());
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                          Atom("INCR"), 32, 1, &size);
      notify.property = request.property;
    } else if ((request.target == utf8 && answer_ == Answer::Utf8) ||
               (request.target == XCB_ATOM_STRING && answer_ == Answer::StringOnly)) {
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                          request.target, 8, static_cast<std::uint32_t>(text_.size()),
                          text_.data());
      notify.property = request.property;
    }
    xcb_send_event(conn_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(conn_);
  }

 public:
  int requests = 0;

 private:
  xcb_window_t window_ = XCB_NONE;
  xcb_atom_t selection_;
  std::string text_;
  Answer answer_;
};

TEST(X11SelectionReaderTest, ReadsWhatTheOwnerGivesBoundedAndInTime) {
  TESMIRA_START_XVFB_OR_SKIP(server);
  const std::string big(200000, '7');
  const struct Row {
    const char* name;
    Reader::Which which;
    std::string text;
    Owner::Answer answer;
    Reader::Kind kind;
    std::string expected;
  } rows[] = {
      {"a date in PRIMARY", Reader::Which::Primary, "13.04.1999", Owner::Answer::Utf8,
       Reader::Kind::Text, "13.04.1999"},
      {"Cyrillic in CLIPBOARD", Reader::Which::Clipboard, "13 апреля 1999", Owner::Answer::Utf8,
       Reader::Kind::Text, "13 апреля 1999"},
      // Only one byte past the bound (32 here) is read of a long text.
      {"200 kB", Reader::Which::Clipboard, big, Owner::Answer::Utf8, Reader::Kind::Text,
       std::string(33, '7')},
      {"STRING only, Latin-1", Reader::Which::Clipboard, "13\xB7" "04", Owner::Answer::StringOnly,
       Reader::Kind::Text, "13\xC2\xB7" "04"},
      {"in pieces", Reader::Which::Clipboard, big, Owner::Answer::Incr, Reader::Kind::TooLong, ""},
      {"a frozen owner", Reader::Which::Clipboard, "13.04.1999", Owner::Answer::Never,
       Reader::Kind::Silent, ""},
  };
  Reader reader(server.display());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestClient probe(server.display());
    const xcb_atom_t selection =
        row.which == Reader::Which::Primary ? xcb_atom_t{XCB_ATOM_PRIMARY} : probe.Atom("CLIPBOARD");
    Owner owner(server.display(), selection, row.text, row.answer);
    const Reader::Result read = reader.Read(row.which, 32, 300ms, [&owner] { owner.Serve(); });
    EXPECT_EQ(read.kind, row.kind);
    EXPECT_EQ(read.text, row.expected);
    EXPECT_GE(owner.requests, 1);
  }
  // Nobody owns it any more (the last owner has gone).
  EXPECT_EQ(reader.Read(Reader::Which::Clipboard, 16, 300ms).kind, Reader::Kind::None);
  // A reader without a server says so at once.
  Reader nowhere(":999");
  EXPECT_EQ(nowhere.Read(Reader::Which::Clipboard, 16, 300ms).kind, Reader::Kind::Silent);
}

}  // namespace
}  // namespace tesmira
