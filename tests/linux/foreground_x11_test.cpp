// The user's window given back after a hot key's message, against a real X
// server: each row starts an Xvfb of its own, with a stand-in window manager
// (or none), a window of another program that had the focus, and the object
// under test on a connection of its own.
#include "shell/foreground_x11.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "shell/xcb_atoms.h"
#include "tests/linux/x11_client.h"
#include "tests/linux/x11_server.h"

namespace tesmira {
namespace {

using namespace x11test;

// One client of the test server: the other program's windows, and the window
// manager's side when the row has one.
class Client : public TestClient {
 public:
  using TestClient::TestClient;

  xcb_window_t MappedWindow() {
    const xcb_window_t window = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(conn_, window);
    Sync();
    return window;
  }
  void Focus(xcb_window_t window) {
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    Sync();
  }
  xcb_window_t Focused() {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
    const xcb_window_t focus = reply != nullptr ? reply->focus : xcb_window_t{XCB_NONE};
    std::free(reply);
    return focus;
  }
  void Unmap(xcb_window_t window) {
    xcb_unmap_window(conn_, window);
    Sync();
  }
  void Destroy(xcb_window_t window) {
    xcb_destroy_window(conn_, window);
    Sync();
  }
  void SetWindowProperty(xcb_window_t on, const char* property, xcb_window_t value) {
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, on, Atom(property), XCB_ATOM_WINDOW, 32, 1,
                        &value);
    Sync();
  }

  // The window manager's part: the EWMH check window named on the root and on
  // itself, the active window on the root, and the requests sent to the root.
  xcb_window_t BecomeWindowManager() {
    const xcb_window_t check = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, check, root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    SetWindowProperty(check, "_NET_SUPPORTING_WM_CHECK", check);
    SetWindowProperty(root_, "_NET_SUPPORTING_WM_CHECK", check);
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &events);
    Sync();
    return check;
  }
  void SetActive(xcb_window_t window) { SetWindowProperty(root_, "_NET_ACTIVE_WINDOW", window); }
  std::vector<xcb_client_message_event_t> TakeActivationRequests() {
    Sync();
    const xcb_atom_t active = Atom("_NET_ACTIVE_WINDOW");
    std::vector<xcb_client_message_event_t> requests;
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
      if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type == active) requests.push_back(*message);
      }
      std::free(event);
    }
    return requests;
  }
};

enum class Desktop {
  WindowManager,  // keeps the EWMH hints
  None,           // no window manager at all
  LeftoverHint,   // a window manager ended, its root property stayed
};

// What happens to the user's window between Remember and GiveBack.
enum class Meanwhile { Nothing, Closed, Minimised };

enum class Expect {
  Request,  // the window manager is asked to activate the window
  Focus,    // the input focus is set to the window
  Nothing,  // neither
};

TEST(X11ForegroundTest, GivesTheUsersWindowBackOnlyWhenItIsStillThere) {
  TESMIRA_SKIP_WITHOUT_XVFB();
  struct Row {
    const char* name;
    Desktop desktop;
    Meanwhile meanwhile;
    bool own;  // the window is one of the program's own
    Expect expect;
  };
  const Row rows[] = {
      {"window manager: asked to activate it", Desktop::WindowManager, Meanwhile::Nothing, false,
       Expect::Request},
      {"window manager, own window: left alone", Desktop::WindowManager, Meanwhile::Nothing, true,
       Expect::Nothing},
      {"window manager, window closed: left alone", Desktop::WindowManager, Meanwhile::Closed,
       false, Expect::Nothing},
      {"window manager, window minimised: left alone", Desktop::WindowManager, Meanwhile::Minimised,
       false, Expect::Nothing},
      {"no window manager: the focus set back", Desktop::None, Meanwhile::Nothing, false,
       Expect::Focus},
      {"no window manager, own window: left alone", Desktop::None, Meanwhile::Nothing, true,
       Expect::Nothing},
      {"a window manager's leftover hint: the focus set back", Desktop::LeftoverHint,
       Meanwhile::Nothing, false, Expect::Focus},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    Client desktop(server.display());
    Client other(server.display());
    ASSERT_TRUE(desktop.ok() && other.ok());

    const xcb_window_t users = other.MappedWindow();
    const xcb_window_t elsewhere = other.MappedWindow();
    if (row.desktop != Desktop::None) {
      const xcb_window_t check = desktop.BecomeWindowManager();
      if (row.desktop == Desktop::LeftoverHint) desktop.Destroy(check);
    }
    if (row.desktop == Desktop::WindowManager) desktop.SetActive(users);
    other.Focus(users);

    X11Foreground foreground([&](std::uint32_t window) { return row.own && window == users; },
                             server.display());
    foreground.Remember();
    EXPECT_EQ(foreground.remembered(), users);

    // The message box had the focus; closing it left the focus elsewhere.
    other.Focus(elsewhere);
    if (row.desktop == Desktop::WindowManager) desktop.SetActive(elsewhere);
    if (row.meanwhile == Meanwhile::Closed) other.Destroy(users);
    if (row.meanwhile == Meanwhile::Minimised) other.Unmap(users);
    (void)desktop.TakeActivationRequests();

    foreground.GiveBack();
    EXPECT_EQ(foreground.remembered(), 0u) << "the window is given back once";
    const std::vector<xcb_client_message_event_t> requests = desktop.TakeActivationRequests();
    switch (row.expect) {
      case Expect::Request:
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].window, users);
        EXPECT_EQ(requests[0].format, 32);
        EXPECT_EQ(requests[0].data.data32[0], 2u) << "not sent as a pager's request";
        EXPECT_EQ(other.Focused(), elsewhere) << "the focus is the window manager's to move";
        break;
      case Expect::Focus:
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(other.Focused(), users);
        break;
      case Expect::Nothing:
        EXPECT_TRUE(requests.empty());
        if (row.meanwhile != Meanwhile::Closed) {
          EXPECT_EQ(other.Focused(), elsewhere);
        }
        break;
    }
  }
}

TEST(X11ForegroundTest, NothingActiveOrNoServerDoesNothing) {
  TESMIRA_START_XVFB_OR_SKIP(server);
  Client desktop(server.display());
  desktop.BecomeWindowManager();  // no _NET_ACTIVE_WINDOW yet: the desktop itself is active
  X11Foreground foreground(nullptr, server.display());
  foreground.Remember();
  EXPECT_EQ(foreground.remembered(), 0u);
  foreground.GiveBack();
  EXPECT_TRUE(desktop.TakeActivationRequests().empty());

  X11Foreground nowhere(nullptr, ":9999");
  nowhere.Remember();
  EXPECT_EQ(nowhere.remembered(), 0u);
  nowhere.GiveBack();
}

}  // namespace
}  // namespace tesmira
