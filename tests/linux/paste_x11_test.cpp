// The X11 half of "вставлять сразу" against a real X server: each test case
// starts an Xvfb of its own, with other programs' windows and a keyboard
// played through XTEST on connections of the test's own, and the object under
// test on another.
#include "shell/paste_x11.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/xcb_atoms.h"
#include "tests/linux/x11_client.h"
#include "tests/linux/x11_server.h"

namespace tesmira {
namespace {

using namespace x11test;

// One client of the test server: a program with its windows, the user's
// keyboard, or the owner of a selection.
class Client : public TestClient {
 public:
  using TestClient::TestClient;

  // A mapped window inside `parent` (the root when none), with WM_CLASS when
  // `wmClass` is given (its bytes as they are, NULs included).
  xcb_window_t Window(xcb_window_t parent = XCB_NONE, const std::string* wmClass = nullptr,
                      std::uint32_t events = 0) {
    const xcb_window_t window = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, parent == XCB_NONE ? root_ : parent, 0,
                      0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &events);
    if (wmClass != nullptr) {
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                          8, static_cast<std::uint32_t>(wmClass->size()), wmClass->data());
    }
    xcb_map_window(conn_, window);
    Sync();
    return window;
  }
  void Focus(xcb_window_t window) {
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    Sync();
  }

  // The keyboard: a key pressed or released through XTEST.
  void Key(xcb_keysym_t keysym, bool press) {
    xcb_test_fake_input(conn_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, Keycode(keysym),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    Sync();
  }

  bool IsDown(xcb_keysym_t keysym) {
    const xcb_keycode_t code = Keycode(keysym);
    xcb_query_keymap_reply_t* keymap =
        xcb_query_keymap_reply(conn_, xcb_query_keymap(conn_), nullptr);
    const bool down = keymap != nullptr && (keymap->keys[code / 8] & (1U << (code % 8))) != 0;
    std::free(keymap);
    return down;
  }

  // Key presses and releases that arrived, in order.
  std::vector<xcb_key_press_event_t> TakeKeys() {
    Sync();
    std::vector<xcb_key_press_event_t> keys;
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
      const std::uint8_t type = event->response_type & 0x7F;
      if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        keys.push_back(*reinterpret_cast<xcb_key_press_event_t*>(event));
      }
      std::free(event);
    }
    return keys;
  }

  // Selections: owning one, asking for it, and the requests that arrive.
  void Own(xcb_window_t window, xcb_atom_t selection) {
    xcb_set_selection_owner(conn_, window, selection, XCB_CURRENT_TIME);
    Sync();
  }
  void Ask(xcb_window_t requestor, xcb_atom_t selection, xcb_atom_t target) {
    xcb_convert_selection(conn_, requestor, selection, target, Atom("TESMIRA_PASTE"),
                          XCB_CURRENT_TIME);
    Sync();
  }
  // The last selection request that came, waiting up to `limit` for one
  // (a reader in another process asks in its own time).
  std::optional<xcb_selection_request_event_t> TakeRequest(
      std::chrono::milliseconds limit = std::chrono::milliseconds(0)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::optional<xcb_selection_request_event_t> request;
    do {
      Sync();
      while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
        if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST) {
          request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
        }
        std::free(event);
      }
      if (!request) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (!request && std::chrono::steady_clock::now() < end);
    return request;
  }
};

// WM_CLASS as programs write it: two strings, each ended by a NUL.
std::string WmClass(const char* instance, const char* className) {
  return std::string(instance) + '\0' + className + '\0';
}

TEST(X11PasteTest, FocusedWindowIsTheApplicationWindowAboveTheFocus) {
  TESMIRA_START_XVFB_OR_SKIP(server);
  Client program(server.display());
  ASSERT_TRUE(program.ok());
  const std::string zenity = WmClass("zenity", "Zenity");
  const std::string unended = std::string("xterm") + '\0' + "XTerm";  // no final NUL
  // A window manager's frame (no WM_CLASS) around the application's window,
  // whose widgets are windows of their own.
  const xcb_window_t frame = program.Window();
  const xcb_window_t app = program.Window(frame, &zenity);
  const xcb_window_t widget = program.Window(app);
  const xcb_window_t inner = program.Window(widget);
  const xcb_window_t bare = program.Window();
  const xcb_window_t bareChild = program.Window(bare);
  const xcb_window_t terminal = program.Window(XCB_NONE, &unended);

  struct Row {
    const char* name;
    xcb_window_t focus;
    xcb_window_t expected;  // XCB_NONE: no window
    const char* instance;
    const char* className;
  };
  const Row rows[] = {
      // The window found, however deep the focus sits.
      {"the application window itself", app, app, "zenity", "Zenity"},
      {"a widget's window", widget, app, "zenity", "Zenity"},
      {"a window inside a widget", inner, app, "zenity", "Zenity"},
      {"WM_CLASS without its final NUL", terminal, terminal, "xterm", "XTerm"},
      // No application window.
      {"no WM_CLASS up to the root", bareChild, XCB_NONE, "", ""},
      {"a frame, WM_CLASS only below it", frame, XCB_NONE, "", ""},
      {"the root window", program.root(), XCB_NONE, "", ""},
      {"PointerRoot", XCB_INPUT_FOCUS_POINTER_ROOT, XCB_NONE, "", ""},
      {"no focus at all", XCB_NONE, XCB_NONE, "", ""},
  };
  X11Paste paste(server.display());
  ASSERT_TRUE(paste.available());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    program.Focus(row.focus);
    const std::optional<X11Paste::Target> target = paste.FocusedWindow();
    if (row.expected == XCB_NONE) {
      EXPECT_FALSE(target.has_value()) << "found " << target->window;
      continue;
    }
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->window, row.expected);
    EXPECT_EQ(target->instance, row.instance);
    EXPECT_EQ(target->className, row.className);
  }
}

TEST(X11PasteTest, TerminalsAreKnownByEitherClassString) {
  struct Row {
    const char* instance;
    const char* className;
    bool terminal;
  };
  const Row rows[] = {
      // As the terminals write WM_CLASS.
      {"xterm", "XTerm", true},
      {"urxvt", "URxvt", true},
      {"gnome-terminal-server", "Gnome-terminal", true},
      {"konsole", "konsole", true},
      {"xfce4-terminal", "Xfce4-terminal", true},
      {"Alacritty", "Alacritty", true},
      {"st-256color", "st-256color", true},
      {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", true},
      {"Eterm", "Eterm", true},
      {"terminology", "terminology", true},
      // One string is enough, in any case.
      {"main", "KITTY", true},
      {"TILIX", "", true},
      {"", "Yakuake", true},
      // Not terminals, names that contain one included.
      {"zenity", "Zenity", false},
      {"gedit", "Gedit", false},
      {"stterminal", "Stterminal", false},
      {"xterm-like", "notes", false},
      {"konsole2", "kitty-notes", false},
      {"", "", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IsTerminalClass(row.instance, row.className), row.terminal)
        << "WM_CLASS \"" << row.instance << "\", \"" << row.className << "\"";
  }
}

TEST(X11PasteTest, WaitsUntilTheHotKeyIsLetGo) {
  using std::chrono::milliseconds;
  TESMIRA_START_XVFB_OR_SKIP(server);
  Client keyboard(server.display());
  ASSERT_TRUE(keyboard.ok());
  X11Paste paste(server.display());
  ASSERT_TRUE(paste.available());

  // Any of these held keeps the wait going.
  const struct {
    const char* name;
    xcb_keysym_t key;
  } held[] = {
      {"left Ctrl", XK_Control_L},   {"right Ctrl", XK_Control_R}, {"left Alt", XK_Alt_L},
      {"left Shift", XK_Shift_L},    {"right Shift", XK_Shift_R},  {"left Win", XK_Super_L},
      {"the hot key's F10", XK_F10}, {"a letter", XK_a},
  };
  for (const auto& row : held) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(keyboard.Keycode(row.key), 0) << "the test server's keyboard lacks the key";
    keyboard.Key(row.key, true);
    EXPECT_FALSE(paste.WaitForKeysUp(milliseconds(50)));
    keyboard.Key(row.key, false);
    EXPECT_TRUE(paste.WaitForKeysUp(milliseconds(0))) << "still counted after its release";
  }

  // Locks on are no keys held.
  const std::vector<xcb_keysym_t> locks = {XK_Caps_Lock, XK_Num_Lock};
  for (const xcb_keysym_t lock : locks) {
    keyboard.Key(lock, true);
    keyboard.Key(lock, false);
  }
  EXPECT_TRUE(paste.WaitForKeysUp(milliseconds(0))) << "CapsLock or NumLock on counts as held";

  // The hot key let go while the wait runs, its modifiers first: the wait
  // ends once F10 is up too. A key typed meanwhile does not hold it up.
  const std::vector<xcb_keysym_t> hotKey = {XK_Control_L, XK_Alt_L, XK_Shift_L, XK_F10};
  for (const xcb_keysym_t key : hotKey) keyboard.Key(key, true);
  std::thread user([&server, &hotKey] {
    Client hand(server.display());
    std::this_thread::sleep_for(milliseconds(100));
    for (std::size_t i = 0; i + 1 < hotKey.size(); ++i) hand.Key(hotKey[i], false);
    std::this_thread::sleep_for(milliseconds(300));
    hand.Key(XK_b, true);
    hand.Key(XK_F10, false);
  });
  EXPECT_TRUE(paste.WaitForKeysUp(milliseconds(10000)));
  EXPECT_FALSE(keyboard.IsDown(XK_F10)) << "the wait ended with F10 still down";
  user.join();
  keyboard.Key(XK_b, false);
}

TEST(X11PasteTest, SendPasteTypesCtrlVIntoTheFocusedWindow) {
  TESMIRA_START_XVFB_OR_SKIP(server);
  Client program(server.display());
  ASSERT_TRUE(program.ok());
  const xcb_window_t field =
      program.Window(XCB_NONE, nullptr, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
  program.Focus(field);
  const xcb_keycode_t control = program.Keycode(XK_Control_L);
  const xcb_keycode_t v = program.Keycode(XK_v);

  X11Paste paste(server.display());
  ASSERT_TRUE(paste.SendPaste());
  const std::vector<xcb_key_press_event_t> keys = program.TakeKeys();
  ASSERT_EQ(keys.size(), 4u);
  struct Expected {
    std::uint8_t type;
    xcb_keycode_t keycode;
    bool withCtrl;  // the state as the key arrives
  };
  const Expected expected[] = {
      {XCB_KEY_PRESS, control, false},
      {XCB_KEY_PRESS, v, true},
      {XCB_KEY_RELEASE, v, true},
      {XCB_KEY_RELEASE, control, true},
  };
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE("key event " + std::to_string(i));
    EXPECT_EQ(keys[i].response_type & 0x7F, expected[i].type);
    EXPECT_EQ(keys[i].detail, expected[i].keycode);
    EXPECT_EQ(keys[i].event, field);
    EXPECT_EQ((keys[i].state & XCB_MOD_MASK_CONTROL) != 0, expected[i].withCtrl);
    EXPECT_EQ(keys[i].state & 0xFFu & ~unsigned{XCB_MOD_MASK_CONTROL}, 0u)
        << "other modifiers with Ctrl+V";
  }
  EXPECT_TRUE(paste.WaitForKeysUp(std::chrono::milliseconds(0))) << "Ctrl left down";

  X11Paste nowhere(":9999");
  EXPECT_FALSE(nowhere.available());
  EXPECT_FALSE(nowhere.SendPaste());
  EXPECT_FALSE(nowhere.FocusedWindow().has_value());
}

TEST(X11PasteTest, OnlyTheFocusedProgramsReadOfTheTextCounts) {
  TESMIRA_START_XVFB_OR_SKIP(server);
  // This program owning the selections; the program the user pastes into,
  // which reads through a hidden window of its own, as toolkits do, or over
  // a second connection of its own, as LibreOffice does (both clients of
  // this test's process); and a clipboard manager in a process of its own,
  // copying every new clipboard (xclip).
  Client owner(server.display());
  Client program(server.display());
  Client programsOther(server.display());
  ASSERT_TRUE(owner.ok() && program.ok() && programsOther.ok());
  const std::string editor = WmClass("gedit", "Gedit");
  const xcb_window_t target = program.Window(XCB_NONE, &editor);
  const xcb_window_t programReader = program.Window();
  const xcb_window_t otherConnectionReader = programsOther.Window();
  const xcb_window_t ownWindow = owner.Window();
  const xcb_atom_t clipboard = owner.Atom("CLIPBOARD");
  owner.Own(ownWindow, clipboard);
  owner.Own(ownWindow, XCB_ATOM_PRIMARY);

  struct Row {
    const char* name;
    Client* reader;
    xcb_window_t readerWindow;
    xcb_atom_t selection;
    const char* target;
    bool counts;
  };
  const Row rows[] = {
      // The paste, in any of the text formats Qt serves.
      {"UTF8_STRING", &program, programReader, clipboard, "UTF8_STRING", true},
      {"STRING", &program, programReader, clipboard, "STRING", true},
      {"TEXT", &program, programReader, clipboard, "TEXT", true},
      {"text/plain", &program, programReader, clipboard, "text/plain", true},
      {"from the window itself", &program, target, clipboard, "UTF8_STRING", true},
      // Formats Qt refuses: GTK's first try, then another read follows.
      {"text/plain;charset=utf-8", &program, programReader, clipboard, "text/plain;charset=utf-8",
       false},
      {"COMPOUND_TEXT", &program, programReader, clipboard, "COMPOUND_TEXT", false},
      // Questions that read no text.
      {"TARGETS", &program, programReader, clipboard, "TARGETS", false},
      {"TIMESTAMP", &program, programReader, clipboard, "TIMESTAMP", false},
      {"MULTIPLE", &program, programReader, clipboard, "MULTIPLE", false},
      // Another selection, another program.
      {"PRIMARY", &program, programReader, XCB_ATOM_PRIMARY, "UTF8_STRING", false},
      {"the program's other connection", &programsOther, otherConnectionReader, clipboard,
       "UTF8_STRING", true},
      {"the program's other connection's TARGETS", &programsOther, otherConnectionReader,
       clipboard, "TARGETS", false},
      // No reader: the clipboard manager's process.
      {"the clipboard manager's copy", nullptr, XCB_NONE, clipboard, "UTF8_STRING", false},
      {"the clipboard manager's TARGETS", nullptr, XCB_NONE, clipboard, "TARGETS", false},
  };
  X11Paste paste(server.display());
  ASSERT_TRUE(paste.available());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    pid_t manager = -1;
    if (row.reader != nullptr) {
      row.reader->Ask(row.readerWindow, row.selection, owner.Atom(row.target));
    } else {
      manager = ::fork();
      if (manager == 0) {
        ::setenv("DISPLAY", server.display().c_str(), 1);
        ::execlp("xclip", "xclip", "-o", "-selection", "clipboard", "-t", row.target, nullptr);
        ::_exit(127);
      }
      ASSERT_GT(manager, 0);
    }
    const std::optional<xcb_selection_request_event_t> request =
        owner.TakeRequest(std::chrono::seconds(row.reader != nullptr ? 0 : 5));
    if (manager > 0) {
      ::kill(manager, SIGTERM);
      ::waitpid(manager, nullptr, 0);
    }
    ASSERT_TRUE(request.has_value()) << "the owner got no request";
    EXPECT_EQ(paste.IsPasteRequest(*request, target), row.counts);
  }
  EXPECT_TRUE(paste.SameClient(programReader, target));
  EXPECT_FALSE(paste.SameClient(otherConnectionReader, target));
  EXPECT_TRUE(paste.SameProgram(otherConnectionReader, target));
}

}  // namespace
}  // namespace tesmira
