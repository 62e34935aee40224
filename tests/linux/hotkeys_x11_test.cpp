// The X11 hot keys against a real X server: each test case starts an Xvfb of
// its own, plays the user's keyboard through the XTEST extension and another
// program through a second connection, and watches which hot keys arrive.
//
// Every exchange ends with a round trip on both connections, so each check
// sees all the events the server produced; nothing waits for time to pass
// except the held-key case, which has to let auto-repeat happen.
#include "shell/hotkeys_x11.h"

#include <X11/keysym.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include "shell/xcb_xkb.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/linux/x11_client.h"
#include "tests/linux/x11_server.h"
#include "tests/support/scoped_env.h"

namespace tesmira {
namespace {

using namespace x11test;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kCtrlAltShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
const std::vector<xcb_keysym_t> kHotModifiers = {XK_Control_L, XK_Alt_L, XK_Shift_L};

// The hot keys with what only a test needs: a round trip on their own
// connection.
class TestHotKeys final : public X11HotKeys {
 public:
  using X11HotKeys::X11HotKeys;

  // Makes a round trip to the server and dispatches what arrived before the
  // answer: every key event caused by another client's requests that the
  // server had processed by then has been handled when this returns.
  // False when the connection is lost.
  bool Sync() {
    xcb_connection_t* conn = connection();
    if (conn == nullptr || xcb_connection_has_error(conn) != 0) return false;
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    return Dispatch();
  }
};

// As an event loop does: waits up to `timeout` for the socket, then
// dispatches. False when nothing arrived in time or the connection is lost.
bool WaitAndDispatch(X11HotKeys& hotKeys, std::chrono::milliseconds timeout) {
  pollfd watched{hotKeys.fd(), POLLIN, 0};
  const bool arrived = ::poll(&watched, 1, static_cast<int>(timeout.count())) > 0;
  const bool connected = hotKeys.Dispatch();
  return arrived && connected;
}

// The chords the program starts with.
constexpr KeyChord DefaultChord(HotKey key) {
  const int n = key == HotKey::ConvertSelection ? 10 : key == HotKey::ConvertClipboard ? 11 : 12;
  return {kCtrl | kAlt | kShift, FunctionKey(n)};
}

// The keys a user holds for `modifiers` (Modifier bits).
std::vector<xcb_keysym_t> ModifierKeys(unsigned modifiers) {
  std::vector<xcb_keysym_t> keys;
  if ((modifiers & kCtrl) != 0) keys.push_back(XK_Control_L);
  if ((modifiers & kAlt) != 0) keys.push_back(XK_Alt_L);
  if ((modifiers & kShift) != 0) keys.push_back(XK_Shift_L);
  if ((modifiers & kWin) != 0) keys.push_back(XK_Super_L);
  return keys;
}

// A client of the test server: the user's keyboard (XTEST), the program that
// has the focus, or another program grabbing keys.
class Client : public TestClient {
 public:
  explicit Client(const std::string& display) : TestClient(display) {
    // Seen by an XKB-aware client, an event's state carries the group.
    std::free(xcb_xkb_use_extension_reply(
        conn_, xcb_xkb_use_extension(conn_, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
        nullptr));
  }

  void Key(xcb_keycode_t keycode, bool press) {
    xcb_test_fake_input(conn_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
  }
  void Tap(xcb_keysym_t keysym) {
    const xcb_keycode_t code = Keycode(keysym);
    Key(code, true);
    Key(code, false);
    Sync();
  }
  // Holds `modifiers` and `keycode` down; LetGo releases them in reverse.
  void PressDown(const std::vector<xcb_keysym_t>& modifiers, xcb_keycode_t keycode) {
    for (const xcb_keysym_t modifier : modifiers) Key(Keycode(modifier), true);
    Key(keycode, true);
    Sync();
  }
  void LetGo(const std::vector<xcb_keysym_t>& modifiers, xcb_keycode_t keycode) {
    Key(keycode, false);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) Key(Keycode(*it), false);
    Sync();
  }
  void Press(const std::vector<xcb_keysym_t>& modifiers, xcb_keycode_t keycode) {
    PressDown(modifiers, keycode);
    LetGo(modifiers, keycode);
  }

  // A mapped window with the input focus, as the program the user works in.
  void TakeFocus() {
    window_ = xcb_generate_id(conn_);
    const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    xcb_map_window(conn_, window_);
    Sync();
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    Sync();
  }
  // Key presses the focus window got since the last call.
  std::vector<xcb_key_press_event_t> TakeKeyPresses() {
    Sync();
    std::vector<xcb_key_press_event_t> presses;
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
      if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
        presses.push_back(*reinterpret_cast<xcb_key_press_event_t*>(event));
      }
      std::free(event);
    }
    return presses;
  }

  bool GrabKey(xcb_keycode_t keycode, std::uint16_t modifiers) {
    xcb_generic_error_t* error =
        xcb_request_check(conn_, xcb_grab_key_checked(conn_, 0, root_, modifiers, keycode,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
  }
  void UngrabKey(xcb_keycode_t keycode, std::uint16_t modifiers) {
    xcb_ungrab_key(conn_, keycode, root_, modifiers);
    Sync();
  }

  void LockModifiers(std::uint8_t mask) {
    xcb_xkb_latch_lock_state(conn_, XCB_XKB_ID_USE_CORE_KBD, mask, mask, 0, 0, 0, 0, 0);
    Sync();
  }
  void LockGroup(std::uint8_t group) {
    xcb_xkb_latch_lock_state(conn_, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0);
    Sync();
  }
  std::uint8_t LockedModifiers() {
    std::unique_ptr<xcb_xkb_get_state_reply_t, decltype(&std::free)> state(
        xcb_xkb_get_state_reply(conn_, xcb_xkb_get_state(conn_, XCB_XKB_ID_USE_CORE_KBD), nullptr),
        &std::free);
    return state != nullptr ? state->lockedMods : 0;
  }

 private:
  xcb_window_t window_ = XCB_NONE;
};

class X11HotKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { TESMIRA_SKIP_WITHOUT_XVFB(); }

  // A fresh server with a focused window of another program; each row of a
  // table gets one, so no keymap or lock state leaks between rows.
  void StartServer() {
    hotKeys_.reset();
    other_.reset();
    user_.reset();
    server_.reset();
    server_.emplace();
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    user_ = std::make_unique<Client>(server_->display());
    ASSERT_TRUE(user_->ok());
    user_->TakeFocus();
  }

  void StartHotKeys(bool detectableAutoRepeat = true) {
    X11HotKeys::Options options;
    options.display = server_->display();
    options.detectableAutoRepeat = detectableAutoRepeat;
    pressed_.clear();
    hotKeys_ =
        std::make_unique<TestHotKeys>([this](HotKey key) { pressed_.push_back(key); }, options);
    ASSERT_TRUE(hotKeys_->available());
    EXPECT_EQ(hotKeys_->sessionWarning(), "");
  }

  void RegisterAll() {
    for (const HotKey key : {HotKey::ConvertSelection, HotKey::ConvertClipboard, HotKey::Restore}) {
      ASSERT_TRUE(hotKeys_->Register(key, DefaultChord(key))) << static_cast<int>(key);
    }
  }

  // The hot keys that fired for one press of `keycode` with `modifiers`.
  std::vector<HotKey> Press(xcb_keycode_t keycode,
                            const std::vector<xcb_keysym_t>& modifiers = kHotModifiers) {
    pressed_.clear();
    user_->Press(modifiers, keycode);
    EXPECT_TRUE(hotKeys_->Sync());
    return pressed_;
  }
  std::vector<HotKey> PressKey(xcb_keysym_t keysym,
                               const std::vector<xcb_keysym_t>& modifiers = kHotModifiers) {
    const xcb_keycode_t keycode = user_->Keycode(keysym);
    EXPECT_NE(keycode, 0);
    return Press(keycode, modifiers);
  }

  // Each hot key fires alone, and the focused program never sees it.
  void ExpectAllThreeFire() {
    const struct {
      xcb_keysym_t keysym;
      HotKey key;
    } kKeys[] = {{XK_F10, HotKey::ConvertSelection},
                 {XK_F11, HotKey::ConvertClipboard},
                 {XK_F12, HotKey::Restore}};
    for (const auto& k : kKeys) {
      SCOPED_TRACE(static_cast<int>(k.key));
      EXPECT_EQ(PressKey(k.keysym), std::vector<HotKey>{k.key});
      for (const xcb_key_press_event_t& event : user_->TakeKeyPresses()) {
        EXPECT_NE(event.detail, user_->Keycode(k.keysym)) << "the focused window got the key";
      }
    }
  }

  std::optional<Xvfb> server_;
  std::unique_ptr<Client> user_;
  std::unique_ptr<Client> other_;
  std::unique_ptr<TestHotKeys> hotKeys_;
  std::vector<HotKey> pressed_;
};

TEST_F(X11HotKeysTest, FireWhateverHasTheFocusWithAnyLocksAndLayout) {
  const struct Row {
    const char* name;
    const char* layout;
    std::vector<xcb_keysym_t> lockKeys;  // tapped to turn their lock on
    std::uint8_t lockedMask;             // the locked modifiers that gives
    std::uint8_t group;                  // locked with XKB
  } kRows[] = {
      // Nothing locked.
      {"plain", "us", {}, 0, 0},
      // Lock modifiers: a grab of Ctrl+Alt+Shift alone misses these.
      {"NumLock", "us", {XK_Num_Lock}, XCB_MOD_MASK_2, 0},
      {"CapsLock", "us", {XK_Caps_Lock}, XCB_MOD_MASK_LOCK, 0},
      {"NumLock and CapsLock",
       "us",
       {XK_Num_Lock, XK_Caps_Lock},
       XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK,
       0},
      // Layouts: the Russian group active in a two-layout keymap, or alone.
      {"Russian group", "us,ru", {}, 0, 1},
      {"Russian group with NumLock", "us,ru", {XK_Num_Lock}, XCB_MOD_MASK_2, 1},
      {"Russian only", "ru", {}, 0, 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_TRUE(RunTool({"setxkbmap", "-display", server_->display(), "-layout", row.layout}));
    ASSERT_NO_FATAL_FAILURE(StartHotKeys());
    ASSERT_NO_FATAL_FAILURE(RegisterAll());
    for (const xcb_keysym_t lock : row.lockKeys) user_->Tap(lock);
    if (row.group != 0) user_->LockGroup(row.group);
    ASSERT_EQ(user_->LockedModifiers(), row.lockedMask);
    user_->TakeKeyPresses();

    ExpectAllThreeFire();

    // The focused program does get F10 alone, in the row's group, and
    // Ctrl+Alt+F10 or Ctrl+Alt+Shift+Super+F10 is no hot key.
    EXPECT_EQ(PressKey(XK_F10, {}), std::vector<HotKey>{});
    const std::vector<xcb_key_press_event_t> presses = user_->TakeKeyPresses();
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].detail, user_->Keycode(XK_F10));
    EXPECT_EQ(presses[0].state, row.lockedMask | (row.group << 13));
    EXPECT_EQ(PressKey(XK_F10, {XK_Control_L, XK_Alt_L}), std::vector<HotKey>{});
    EXPECT_EQ(PressKey(XK_F10, {XK_Control_L, XK_Alt_L, XK_Shift_L, XK_Super_L}),
              std::vector<HotKey>{});
  }
}

TEST_F(X11HotKeysTest, HoldingTheKeysDownFiresOnce) {
  const struct Row {
    const char* name;
    bool detectableAutoRepeat;
  } kRows[] = {
      {"repeat as presses alone (XKB detectable auto-repeat)", true},
      {"repeat as release/press pairs", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(StartServer());

    // The server must really repeat a held hot key, or this proves nothing:
    // another client grabs Ctrl+Alt+Shift+F9 and counts its presses.
    other_ = std::make_unique<Client>(server_->display());
    const xcb_keycode_t f9 = user_->Keycode(XK_F9);
    ASSERT_TRUE(other_->GrabKey(f9, kCtrlAltShift));
    user_->PressDown(kHotModifiers, f9);
    std::this_thread::sleep_for(1s);
    user_->LetGo(kHotModifiers, f9);
    const std::vector<xcb_key_press_event_t> repeats = other_->TakeKeyPresses();
    ASSERT_GT(repeats.size(), 2u) << "Xvfb did not auto-repeat the held key";

    ASSERT_NO_FATAL_FAILURE(StartHotKeys(row.detectableAutoRepeat));
    ASSERT_NO_FATAL_FAILURE(RegisterAll());
    const xcb_keycode_t f10 = user_->Keycode(XK_F10);
    user_->PressDown(kHotModifiers, f10);
    std::this_thread::sleep_for(1s);
    user_->LetGo(kHotModifiers, f10);
    ASSERT_TRUE(hotKeys_->Sync());
    EXPECT_EQ(pressed_, std::vector<HotKey>{HotKey::ConvertSelection});

    // Let go, the next press fires again.
    EXPECT_EQ(Press(f10), std::vector<HotKey>{HotKey::ConvertSelection});
  }
}

TEST_F(X11HotKeysTest, KeyGrabbedByAnotherClientIsReportedTakenUntilReleased) {
  const struct Row {
    const char* name;
    std::uint16_t otherLocks;  // the lock bits of the other client's grab
  } kRows[] = {
      {"grabbed as Ctrl+Alt+Shift+F11", 0},
      // Only one of the lock combinations taken still makes the key unusable.
      {"grabbed only with NumLock", XCB_MOD_MASK_2},
      {"grabbed only with CapsLock and NumLock", XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    other_ = std::make_unique<Client>(server_->display());
    const xcb_keycode_t f11 = user_->Keycode(XK_F11);
    const auto otherModifiers = static_cast<std::uint16_t>(kCtrlAltShift | row.otherLocks);
    ASSERT_TRUE(other_->GrabKey(f11, otherModifiers));

    ASSERT_NO_FATAL_FAILURE(StartHotKeys());
    const auto registered = [this](HotKey key) {
      return hotKeys_->Register(key, DefaultChord(key));
    };
    EXPECT_TRUE(registered(HotKey::ConvertSelection));
    EXPECT_FALSE(registered(HotKey::ConvertClipboard));
    EXPECT_TRUE(registered(HotKey::Restore));
    EXPECT_TRUE(registered(HotKey::ConvertSelection));  // already ours
    EXPECT_FALSE(registered(HotKey::ConvertClipboard));

    // The others work. F11 is not half-grabbed: in a combination the other
    // client left free, it reaches the focused program.
    EXPECT_EQ(PressKey(XK_F10), std::vector<HotKey>{HotKey::ConvertSelection});
    EXPECT_EQ(PressKey(XK_F12), std::vector<HotKey>{HotKey::Restore});
    user_->TakeKeyPresses();
    EXPECT_EQ(PressKey(XK_F11), std::vector<HotKey>{});
    if (row.otherLocks != 0) {
      const std::vector<xcb_key_press_event_t> presses = user_->TakeKeyPresses();
      EXPECT_TRUE(std::any_of(presses.begin(), presses.end(),
                              [f11](const xcb_key_press_event_t& e) { return e.detail == f11; }));
    }

    other_->UngrabKey(f11, otherModifiers);
    EXPECT_TRUE(registered(HotKey::ConvertClipboard));
    EXPECT_EQ(PressKey(XK_F11), std::vector<HotKey>{HotKey::ConvertClipboard});
    user_->Tap(XK_Num_Lock);
    user_->Tap(XK_Caps_Lock);
    EXPECT_EQ(PressKey(XK_F11), std::vector<HotKey>{HotKey::ConvertClipboard});
  }
}

// A keycode the keymap leaves empty, to move a key to.
xcb_keycode_t UnusedKeycode(Client& client) {
  const xcb_setup_t* setup = xcb_get_setup(client.conn());
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(client.conn());
  xcb_keycode_t found = 0;
  for (unsigned code = setup->max_keycode; code > setup->min_keycode && found == 0; --code) {
    bool empty = true;
    for (int column = 0; column < 4; ++column) {
      if (xcb_key_symbols_get_keysym(symbols, static_cast<xcb_keycode_t>(code), column) != 0) {
        empty = false;
      }
    }
    if (empty) found = static_cast<xcb_keycode_t>(code);
  }
  xcb_key_symbols_free(symbols);
  return found;
}

void SetKeysyms(Client& client, xcb_keycode_t keycode, xcb_keysym_t keysym) {
  const xcb_keysym_t keysyms[] = {keysym, keysym};
  xcb_change_keyboard_mapping(client.conn(), 1, keycode, 2, keysyms);
  client.Sync();
}

constexpr int kMod3 = 5;  // index in the modifier mapping: Shift, Lock, Control, Mod1...

// Makes the key with `keysym` the only one of modifier `index`, out of any
// other modifier, as xmodmap would.
void MoveToModifier(Client& client, xcb_keysym_t keysym, int index) {
  xcb_connection_t* conn = client.conn();
  std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
      xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr), &std::free);
  ASSERT_NE(mapping, nullptr);
  const auto per = static_cast<std::size_t>(mapping->keycodes_per_modifier);
  const xcb_keycode_t* current = xcb_get_modifier_mapping_keycodes(mapping.get());
  std::vector<xcb_keycode_t> keycodes(current, current + 8 * per);
  const xcb_keycode_t keycode = client.Keycode(keysym);
  for (xcb_keycode_t& code : keycodes) {
    if (code == keycode) code = 0;
  }
  for (std::size_t i = 0; i < per; ++i) keycodes[static_cast<std::size_t>(index) * per + i] = 0;
  keycodes[static_cast<std::size_t>(index) * per] = keycode;
  std::unique_ptr<xcb_set_modifier_mapping_reply_t, decltype(&std::free)> set(
      xcb_set_modifier_mapping_reply(
          conn, xcb_set_modifier_mapping(conn, static_cast<std::uint8_t>(per), keycodes.data()),
          nullptr),
      &std::free);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->status, XCB_MAPPING_STATUS_SUCCESS);
}

TEST_F(X11HotKeysTest, KeysAreGrabbedAgainAfterTheKeyboardMappingChanges) {
  const struct Row {
    const char* name;
    std::function<void(Client& user, const std::string& display)> change;
    std::uint8_t lockAfter;  // modifiers locked after the change
  } kRows[] = {
      {"a new keymap (setxkbmap)",
       [](Client&, const std::string& display) {
         ASSERT_TRUE(
             RunTool({"setxkbmap", "-display", display, "-layout", "ru", "-model", "pc104"}));
       },
       XCB_MOD_MASK_2},
      {"F10 moved to another keycode",
       [](Client& user, const std::string&) {
         const xcb_keycode_t spare = UnusedKeycode(user);
         ASSERT_NE(spare, 0);
         SetKeysyms(user, user.Keycode(XK_F10), 0);
         SetKeysyms(user, spare, XK_F10);
         ASSERT_EQ(user.Keycode(XK_F10), spare);
       },
       0},
      {"NumLock moved from Mod2 to Mod3",
       [](Client& user, const std::string&) { MoveToModifier(user, XK_Num_Lock, kMod3); },
       XCB_MOD_MASK_3},
      {"ScrollLock given Mod3",
       [](Client& user, const std::string&) { MoveToModifier(user, XK_Scroll_Lock, kMod3); },
       XCB_MOD_MASK_3},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(StartHotKeys());
    ASSERT_NO_FATAL_FAILURE(RegisterAll());
    const xcb_keycode_t oldF10 = user_->Keycode(XK_F10);

    ASSERT_NO_FATAL_FAILURE(row.change(*user_, server_->display()));
    ASSERT_TRUE(hotKeys_->Sync());  // takes in the change
    if (row.lockAfter != 0) {
      user_->LockModifiers(row.lockAfter);
      ASSERT_EQ(user_->LockedModifiers(), row.lockAfter);
    }

    ExpectAllThreeFire();
    if (user_->Keycode(XK_F10) != oldF10) {
      EXPECT_EQ(Press(oldF10), std::vector<HotKey>{}) << "the key that no longer gives F10";
    }
  }
}

TEST_F(X11HotKeysTest, ChordFiresOnItsOwnModifiersOnly) {
  const struct Row {
    const char* name;
    KeyChord chord;
    xcb_keysym_t keysym;  // what the chord's key gives in the US layout
    const char* layout;
    std::uint8_t group;                  // locked with XKB
    std::vector<xcb_keysym_t> lockKeys;  // tapped to turn their lock on
  } kRows[] = {
      {"Alt+F9", {kAlt, FunctionKey(9)}, XK_F9, "us", 0, {}},
      {"Win+Shift+Pause", {kWin | kShift, Key::Pause}, XK_Pause, "us", 0, {}},
      // A letter is the key that gives it in the first group, whichever
      // layout is active.
      {"Ctrl+Alt+Q, Russian group active",
       {kCtrl | kAlt, LetterOrDigit('Q')},
       XK_q,
       "us,ru",
       1,
       {}},
      {"Ctrl+Shift+Insert, NumLock on",
       {kCtrl | kShift, Key::Insert},
       XK_Insert,
       "us",
       0,
       {XK_Num_Lock}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_TRUE(RunTool({"setxkbmap", "-display", server_->display(), "-layout", row.layout}));
    ASSERT_NE(user_->Keycode(XK_Super_L), 0) << "the server's keymap has no Super key";
    ASSERT_NO_FATAL_FAILURE(StartHotKeys());
    ASSERT_TRUE(hotKeys_->Register(HotKey::ConvertClipboard, row.chord));
    for (const xcb_keysym_t lock : row.lockKeys) user_->Tap(lock);
    if (row.group != 0) user_->LockGroup(row.group);
    user_->TakeKeyPresses();

    EXPECT_EQ(PressKey(row.keysym, ModifierKeys(row.chord.modifiers)),
              std::vector<HotKey>{HotKey::ConvertClipboard});
    for (const xcb_key_press_event_t& event : user_->TakeKeyPresses()) {
      EXPECT_NE(event.detail, user_->Keycode(row.keysym)) << "the focused window got the key";
    }
    // One modifier more or less is another chord.
    for (const unsigned modifier : {kCtrl, kAlt, kShift, kWin}) {
      const unsigned modifiers = row.chord.modifiers ^ modifier;
      SCOPED_TRACE(modifiers);
      EXPECT_EQ(PressKey(row.keysym, ModifierKeys(modifiers)), std::vector<HotKey>{});
    }
    // The default chord is left to the focused program.
    user_->TakeKeyPresses();
    EXPECT_EQ(PressKey(XK_F11), std::vector<HotKey>{});
    const std::vector<xcb_key_press_event_t> presses = user_->TakeKeyPresses();
    EXPECT_TRUE(std::any_of(presses.begin(), presses.end(), [this](const xcb_key_press_event_t& e) {
      return e.detail == user_->Keycode(XK_F11);
    }));
  }
}

TEST_F(X11HotKeysTest, AnotherChordForTheKeyMovesItsGrab) {
  constexpr KeyChord kCtrlShiftF8 = {kCtrl | kShift, FunctionKey(8)};
  constexpr KeyChord kAltF9 = {kAlt, FunctionKey(9)};
  const std::vector<xcb_keysym_t> ctrlShift = ModifierKeys(kCtrl | kShift);
  const std::vector<xcb_keysym_t> alt = ModifierKeys(kAlt);
  ASSERT_NO_FATAL_FAILURE(StartServer());
  other_ = std::make_unique<Client>(server_->display());
  ASSERT_NO_FATAL_FAILURE(StartHotKeys());
  const xcb_keycode_t f11 = user_->Keycode(XK_F11);
  ASSERT_TRUE(hotKeys_->Register(HotKey::ConvertClipboard, DefaultChord(HotKey::ConvertClipboard)));
  EXPECT_EQ(PressKey(XK_F11), std::vector<HotKey>{HotKey::ConvertClipboard});

  // A chord another client holds: taken, and the old one is let go all the
  // same.
  const xcb_keycode_t f8 = user_->Keycode(XK_F8);
  ASSERT_TRUE(other_->GrabKey(f8, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
  EXPECT_FALSE(hotKeys_->Register(HotKey::ConvertClipboard, kCtrlShiftF8));
  EXPECT_EQ(PressKey(XK_F11), std::vector<HotKey>{});
  EXPECT_EQ(PressKey(XK_F8, ctrlShift), std::vector<HotKey>{});

  // A free one: the key moves there, the old chord is free for others.
  EXPECT_TRUE(hotKeys_->Register(HotKey::ConvertClipboard, kAltF9));
  EXPECT_TRUE(hotKeys_->Register(HotKey::ConvertClipboard, kAltF9));  // already ours
  EXPECT_EQ(PressKey(XK_F9, alt), std::vector<HotKey>{HotKey::ConvertClipboard});
  EXPECT_EQ(PressKey(XK_F11), std::vector<HotKey>{});
  EXPECT_TRUE(other_->GrabKey(f11, kCtrlAltShift));
  other_->UngrabKey(f11, kCtrlAltShift);

  // Another key of ours cannot have it as well.
  EXPECT_FALSE(hotKeys_->Register(HotKey::ConvertSelection, kAltF9));
  EXPECT_EQ(PressKey(XK_F9, alt), std::vector<HotKey>{HotKey::ConvertClipboard});

  // A chord the server keeps for switching consoles, Ctrl+Alt+F9 (with Win
  // too, since Win does not change the level Ctrl+Alt picks), is grabbed
  // with Win in place of Ctrl+Alt, and the keymap report says so. With Shift
  // it is an ordinary chord.
  EXPECT_TRUE(hotKeys_->Register(HotKey::Restore, {kCtrl | kAlt, FunctionKey(9)}));
  EXPECT_EQ(PressKey(XK_F9, ModifierKeys(kWin)), std::vector<HotKey>{HotKey::Restore});
  EXPECT_EQ(PressKey(XK_F9, ModifierKeys(kCtrl | kAlt)), std::vector<HotKey>{});
  EXPECT_NE(hotKeys_->KeymapReport().find("Win + F9 — Показать окно"), std::string::npos)
      << hotKeys_->KeymapReport();
  EXPECT_NE(hotKeys_->KeymapReport().find("переключают консоли"), std::string::npos);
  EXPECT_TRUE(hotKeys_->Register(HotKey::Restore, {kCtrl | kAlt | kWin, FunctionKey(9)}));
  EXPECT_EQ(PressKey(XK_F9, ModifierKeys(kWin)), std::vector<HotKey>{HotKey::Restore});
  EXPECT_TRUE(hotKeys_->Register(HotKey::Restore, {kCtrl | kAlt | kShift, FunctionKey(9)}));
  EXPECT_EQ(PressKey(XK_F9), std::vector<HotKey>{HotKey::Restore});
  EXPECT_EQ(hotKeys_->KeymapReport(), "");

  // A new keyboard mapping grabs the key's chord again, not the default.
  MoveToModifier(*user_, XK_Num_Lock, kMod3);
  ASSERT_TRUE(hotKeys_->Sync());
  user_->LockModifiers(XCB_MOD_MASK_3);
  ASSERT_EQ(user_->LockedModifiers(), XCB_MOD_MASK_3);
  EXPECT_EQ(PressKey(XK_F9, alt), std::vector<HotKey>{HotKey::ConvertClipboard});
  EXPECT_EQ(PressKey(XK_F11), std::vector<HotKey>{});
}

// Where Alt+Shift or Ctrl+Shift switches the layout, Ctrl+Alt+Shift+F10 can
// never be pressed (the second of Alt and Shift switches the layout instead):
// Win+Shift+F10 stands in for it, and the report says which keys work and
// why, once, also for a layout set while the program runs.
TEST_F(X11HotKeysTest, LayoutSwitchOnTheirModifiersGivesWinInstead) {
  const struct Row {
    const char* name;
    const char* layouts;
    const char* option;
    bool setAfterStart;
  } kRows[] = {
      {"Alt+Shift switches", "us,ru", "grp:alt_shift_toggle", false},
      {"Ctrl+Shift switches", "us,ru", "grp:ctrl_shift_toggle", false},
      {"Russian first, Alt+Shift switches", "ru,us", "grp:alt_shift_toggle", false},
      {"Alt+Shift set while running", "us,ru", "grp:alt_shift_toggle", true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const auto setLayout = [&] {
      ASSERT_TRUE(RunTool({"setxkbmap", "-display", server_->display(), "-layout", row.layouts,
                           "-option", "", "-option", row.option}));
    };
    if (!row.setAfterStart) {
      ASSERT_NO_FATAL_FAILURE(setLayout());
    }
    ASSERT_NO_FATAL_FAILURE(StartHotKeys());
    std::vector<std::string> reports;
    hotKeys_->OnKeymapReport([&reports](const std::string& text) { reports.push_back(text); });
    ASSERT_NO_FATAL_FAILURE(RegisterAll());
    if (row.setAfterStart) {
      EXPECT_EQ(PressKey(XK_F10), std::vector<HotKey>{HotKey::ConvertSelection});
      EXPECT_TRUE(reports.empty());
      ASSERT_NO_FATAL_FAILURE(setLayout());
      ASSERT_TRUE(hotKeys_->Sync());
    }

    // As typed, the chord loses a modifier and is no hot key.
    EXPECT_EQ(PressKey(XK_F10, {XK_Control_L, XK_Alt_L, XK_Shift_L}), std::vector<HotKey>{});
    EXPECT_EQ(PressKey(XK_F10, {XK_Control_L, XK_Shift_L, XK_Alt_L}), std::vector<HotKey>{});
    const std::vector<xcb_keysym_t> winShift = ModifierKeys(kWin | kShift);
    EXPECT_EQ(PressKey(XK_F10, winShift), std::vector<HotKey>{HotKey::ConvertSelection});
    EXPECT_EQ(PressKey(XK_F11, winShift), std::vector<HotKey>{HotKey::ConvertClipboard});
    EXPECT_EQ(PressKey(XK_F12, winShift), std::vector<HotKey>{HotKey::Restore});

    ASSERT_EQ(reports.size(), 1u);
    for (const char* words :
         {"переключает язык", "вместо Ctrl+Alt программа использует клавишу Win",
          "Shift + Win + F10 — Дата прописью из выделенного текста",
          "Shift + Win + F11 — Дата прописью из буфера обмена",
          "Shift + Win + F12 — Показать окно Tesmira"}) {
      EXPECT_NE(reports[0].find(words), std::string::npos) << words << "\n" << reports[0];
    }
    EXPECT_EQ(hotKeys_->KeymapReport(), reports[0]);
  }
}

// While the hot-key dialog is open the keys let go of their chords: the
// chord reaches the focused program (or another client may grab it) until
// the key registers it again, and the keymap's report is not told twice.
TEST_F(X11HotKeysTest, UnregisterLetsGoOfTheChordUntilRegisteredAgain) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_TRUE(RunTool({"setxkbmap", "-display", server_->display(), "-layout", "us,ru", "-option",
                       "", "-option", "grp:alt_shift_toggle"}));
  other_ = std::make_unique<Client>(server_->display());
  ASSERT_NO_FATAL_FAILURE(StartHotKeys());
  std::vector<std::string> reports;
  hotKeys_->OnKeymapReport([&reports](const std::string& text) { reports.push_back(text); });
  ASSERT_NO_FATAL_FAILURE(RegisterAll());
  const std::vector<xcb_keysym_t> winShift = ModifierKeys(kWin | kShift);
  const std::uint16_t winShiftBits = XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT;
  const xcb_keycode_t f11 = user_->Keycode(XK_F11);
  EXPECT_EQ(PressKey(XK_F11, winShift), std::vector<HotKey>{HotKey::ConvertClipboard});

  hotKeys_->Unregister(HotKey::ConvertClipboard);
  hotKeys_->Unregister(HotKey::ConvertClipboard);  // nothing left to let go
  ASSERT_TRUE(hotKeys_->Sync());
  EXPECT_EQ(PressKey(XK_F11, winShift), std::vector<HotKey>{});
  EXPECT_EQ(PressKey(XK_F10, winShift), std::vector<HotKey>{HotKey::ConvertSelection});
  EXPECT_TRUE(other_->GrabKey(f11, winShiftBits));
  other_->UngrabKey(f11, winShiftBits);

  for (const HotKey key : {HotKey::ConvertSelection, HotKey::Restore}) hotKeys_->Unregister(key);
  ASSERT_TRUE(hotKeys_->Sync());
  EXPECT_EQ(PressKey(XK_F10, winShift), std::vector<HotKey>{});
  EXPECT_EQ(hotKeys_->KeymapReport(), "");

  ASSERT_NO_FATAL_FAILURE(RegisterAll());
  ASSERT_TRUE(hotKeys_->Sync());
  EXPECT_EQ(PressKey(XK_F11, winShift), std::vector<HotKey>{HotKey::ConvertClipboard});
  EXPECT_EQ(reports.size(), 1u) << "the same keys told again";
}

// The dialog shows the chords as the user presses them on this keymap, and
// names a chord that cannot be pressed at all.
TEST_F(X11HotKeysTest, StandInAndUnreachableFollowTheKeymap) {
  const struct Row {
    const char* name;
    const char* layouts;
    const char* option;
    KeyChord chord;
    KeyChord standIn;
    const char* unreachable;
  } kRows[] = {
      {"an ordinary chord",
       "us",
       "",
       {kCtrl | kShift, FunctionKey(9)},
       {kCtrl | kShift, FunctionKey(9)},
       ""},
      {"a console switch", "us", "", {kCtrl | kAlt, FunctionKey(3)}, {kWin, FunctionKey(3)}, ""},
      {"Shift with Alt switches the layout",
       "us,ru",
       "grp:alt_shift_toggle",
       {kCtrl | kAlt | kShift, FunctionKey(10)},
       {kWin | kShift, FunctionKey(10)},
       ""},
      {"no Ctrl+Alt to stand in for",
       "us,ru",
       "grp:alt_shift_toggle",
       {kAlt | kShift, FunctionKey(9)},
       {kAlt | kShift, FunctionKey(9)},
       "Alt+Shift или Ctrl+Shift переключают раскладку"},
      {"Ctrl+Shift switches the layout",
       "us,ru",
       "grp:ctrl_shift_toggle",
       {kCtrl | kShift, LetterOrDigit('D')},
       {kCtrl | kShift, LetterOrDigit('D')},
       "Alt+Shift или Ctrl+Shift переключают раскладку"},
      {"a key the keyboard lacks",
       "us",
       "",
       {kCtrl, FunctionKey(24)},
       {kCtrl, FunctionKey(24)},
       "такой клавиши нет на клавиатуре"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_TRUE(RunTool({"setxkbmap", "-display", server_->display(), "-layout", row.layouts,
                         "-option", "", "-option", row.option}));
    ASSERT_NO_FATAL_FAILURE(StartHotKeys());
    EXPECT_EQ(FormatKeyChord(hotKeys_->StandIn(row.chord)), FormatKeyChord(row.standIn));
    EXPECT_EQ(hotKeys_->Unreachable(row.chord), row.unreachable);
  }
}

TEST_F(X11HotKeysTest, DeliverThroughTheirSocketAndReportALostServer) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(StartHotKeys());
  ASSERT_NO_FATAL_FAILURE(RegisterAll());
  EXPECT_GE(hotKeys_->fd(), 0);

  // As an event loop would: wait for the socket, then dispatch.
  user_->Press(kHotModifiers, user_->Keycode(XK_F12));
  const auto deadline = Clock::now() + 20s;
  while (pressed_.empty() && Clock::now() < deadline) {
    static_cast<void>(WaitAndDispatch(*hotKeys_, 1s));
  }
  EXPECT_EQ(pressed_, std::vector<HotKey>{HotKey::Restore});

  // With the server gone the socket stays readable; Dispatch says to stop.
  user_.reset();
  server_.reset();
  bool lost = false;
  for (int attempt = 0; attempt < 20 && !lost; ++attempt) lost = !WaitAndDispatch(*hotKeys_, 1s);
  EXPECT_TRUE(lost);
  EXPECT_FALSE(hotKeys_->Dispatch());
  EXPECT_FALSE(hotKeys_->Sync());
}

using testing::ScopedEnv;

TEST(X11HotKeysWithoutServerTest, ReportNothingTakenAndExplainOnce) {
  const struct Row {
    const char* name;
    const char* display;  // $DISPLAY
    std::string explanation;
  } kRows[] = {
      {"X server that does not answer", ":65531",
       "Горячие клавиши не работают: нет связи с X-сервером. Всё остальное в программе "
       "работает."},
      {"no display at all", nullptr,
       "Горячие клавиши не работают: нет связи с X-сервером. Всё остальное в программе "
       "работает."},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const ScopedEnv display("DISPLAY", row.display);
    int calls = 0;
    TestHotKeys hotKeys([&calls](HotKey) { ++calls; });
    EXPECT_FALSE(hotKeys.available());
    EXPECT_EQ(hotKeys.sessionWarning(), row.explanation);
    // No "already in use" lines on top of the explanation.
    EXPECT_TRUE(hotKeys.Register(HotKey::ConvertSelection, {kCtrl | kAlt, FunctionKey(9)}));
    EXPECT_EQ(hotKeys.fd(), -1);
    EXPECT_FALSE(hotKeys.Dispatch());
    EXPECT_FALSE(WaitAndDispatch(hotKeys, 10ms));
    EXPECT_EQ(calls, 0);
  }
}

}  // namespace
}  // namespace tesmira
