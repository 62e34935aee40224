// tesmira_hotkey_latency: time from a hot key press to the words on the
// clipboard, or in a text field, as another program sees it.
//
//   tesmira_hotkey_latency --key F11 --presses 50 --clipboard 1999
//   tesmira_hotkey_latency --key F10 --presses 50      (PRIMARY set beforehand)
//   tesmira_hotkey_latency --key F10 --presses 50 --selection 13.04.1999
//       --clipboard "my text" --paste "тринадцатое апреля ..."   ("вставлять сразу" on)
//
// Each round presses Ctrl+Alt+Shift+<key> through XTEST and waits for the
// XFixes notice that another client took CLIPBOARD: the running program has
// converted and put the words there. With --clipboard this program owns
// CLIPBOARD with that text before every press and serves it when asked, so
// every F11 converts the same text.
//
// With --paste the round ends when a text field of this program's own holds
// the words instead: a window with the input focus and a WM_CLASS, owning
// PRIMARY with the --selection text, that reads CLIPBOARD as UTF8_STRING
// when Ctrl+V arrives, as a toolkit's text field does. Before the next round
// the program has to have put the --clipboard text back.
//
// Prints the median, the 90th percentile, the fastest and the slowest round
// in milliseconds; exit status 1 when a round timed out.
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shell/xcb_atoms.h"
#include "tests/linux/e2e/xcb_keycode.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kWarmUpPresses = 3;
constexpr milliseconds kRoundLimit(3000);
constexpr milliseconds kPause(30);

struct Options {
  std::string key = "F11";
  int presses = 50;
  std::string clipboard;  // served as CLIPBOARD before each press when set
  std::string selection;  // the field's selected text, served as PRIMARY
  std::string paste;      // the words the field waits for; empty: no field
};

constexpr std::uint32_t kKeysymV = 0x0076;

class Session {
 public:
  explicit Session(const Options& options) : options_(options) {
    conn_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn_) != 0) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(conn_, &xcb_xfixes_id);
    if (fixes == nullptr || fixes->present == 0) return;
    fixesEvent_ = static_cast<std::uint8_t>(fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    std::free(
        xcb_xfixes_query_version_reply(conn_, xcb_xfixes_query_version(conn_, 5, 0), nullptr));
    clipboard_ = Atom("CLIPBOARD");
    targets_ = Atom("TARGETS");
    utf8_ = Atom("UTF8_STRING");
    xcb_xfixes_select_selection_input(conn_, window_, clipboard_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    modifiers_ = {Keycode(0xffe3), Keycode(0xffe9), Keycode(0xffe1)};  // Control, Alt, Shift
    const std::uint32_t keysym = options.key == "F10"   ? 0xffc7
                                 : options.key == "F12" ? 0xffc9
                                                        : 0xffc8;
    key_ = Keycode(keysym);
    ok_ = key_ != 0 && std::find(modifiers_.begin(), modifiers_.end(), 0) == modifiers_.end();
    if (!options.paste.empty()) ok_ = ok_ && MakeField(screen->root);
  }
  ~Session() {
    if (conn_ != nullptr) xcb_disconnect(conn_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ok() const { return ok_; }

  // One round: the time until another client owns CLIPBOARD (with --paste:
  // until the field holds the words), or a negative value when none did in
  // time.
  double Round() {
    if (!options_.paste.empty()) return PasteRound();
    if (!options_.clipboard.empty()) TakeClipboard();
    Drain();
    const Clock::time_point start = Clock::now();
    PressHotKey();
    const bool changed = WaitFor([this](xcb_generic_event_t* event) {
      return IsOwnerChange(event) && OwnerOf(event) != window_;
    });
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return changed ? elapsed : -1;
  }

 private:
  // The field: focused, named, holding the selection.
  bool MakeField(xcb_window_t root) {
    primary_ = XCB_ATOM_PRIMARY;
    fieldProperty_ = Atom("TESMIRA_BENCH_FIELD");
    v_ = Keycode(kKeysymV);
    field_ = xcb_generate_id(conn_);
    const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, field_, root, 0, 0, 200, 30, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    constexpr char kClass[] = "tesmira-bench-field\0TesmiraBenchField";
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, field_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof kClass, kClass);
    xcb_map_window(conn_, field_);
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, field_, XCB_CURRENT_TIME);
    xcb_set_selection_owner(conn_, field_, primary_, XCB_CURRENT_TIME);
    auto* owner =
        xcb_get_selection_owner_reply(conn_, xcb_get_selection_owner(conn_, primary_), nullptr);
    const bool owns = owner != nullptr && owner->owner == field_;
    std::free(owner);
    return v_ != 0 && owns;
  }

  void PressHotKey() {
    for (const std::uint8_t modifier : modifiers_) Fake(XCB_KEY_PRESS, modifier);
    Fake(XCB_KEY_PRESS, key_);
    Fake(XCB_KEY_RELEASE, key_);
    for (auto it = modifiers_.rbegin(); it != modifiers_.rend(); ++it) {
      Fake(XCB_KEY_RELEASE, *it);
    }
    xcb_flush(conn_);
  }

  // A round with the field: timed until the field has read the words; over
  // once the clipboard's text is back.
  double PasteRound() {
    TakeClipboard();
    Drain();
    const Clock::time_point start = Clock::now();
    Clock::time_point read{};
    bool failed = false;
    PressHotKey();
    const bool done = WaitFor([&](xcb_generic_event_t* event) {
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == XCB_KEY_PRESS) {
        const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (key->event == field_ && key->detail == v_ && (key->state & XCB_MOD_MASK_CONTROL) != 0) {
          xcb_convert_selection(conn_, field_, clipboard_, utf8_, fieldProperty_, key->time);
          xcb_flush(conn_);
        }
      } else if (type == XCB_SELECTION_NOTIFY) {
        const auto* notice = reinterpret_cast<xcb_selection_notify_event_t*>(event);
        if (notice->requestor == field_) {
          if (notice->property == XCB_NONE || FieldText() != options_.paste) failed = true;
          read = Clock::now();
        }
        return failed;
      } else if (IsOwnerChange(event)) {
        // The words went on the clipboard before the field read them; the
        // text put back comes after.
        return read != Clock::time_point{} && OwnerOf(event) != window_;
      }
      return false;
    });
    if (!done || failed) return -1;
    return std::chrono::duration<double, std::milli>(read - start).count();
  }

  // What the field received, deleted from its property.
  std::string FieldText() {
    auto* reply = xcb_get_property_reply(
        conn_,
        xcb_get_property(conn_, 1, field_, fieldProperty_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
        nullptr);
    std::string text;
    if (reply != nullptr && reply->format == 8) {
      text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                  static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return text;
  }

  bool IsOwnerChange(xcb_generic_event_t* event) const {
    return (event->response_type & 0x7f) == fixesEvent_;
  }
  static xcb_window_t OwnerOf(xcb_generic_event_t* event) {
    return reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event)->owner;
  }

  std::uint32_t Atom(const char* name) { return tesmira::InternAtom(conn_, name); }

  std::uint8_t Keycode(std::uint32_t keysym) { return tesmira::e2e::KeycodeOf(conn_, keysym); }

  void Fake(std::uint8_t type, std::uint8_t keycode) {
    xcb_test_fake_input(conn_, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }

  void TakeClipboard() {
    xcb_set_selection_owner(conn_, window_, clipboard_, XCB_CURRENT_TIME);
    xcb_flush(conn_);
    WaitFor([this](xcb_generic_event_t* event) {
      return IsOwnerChange(event) && OwnerOf(event) == window_;
    });
  }

  void Drain() {
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) Handle(event);
  }

  // Answers requests for the texts while waiting for an event that `done`
  // accepts.
  template <typename Done>
  bool WaitFor(Done done) {
    const Clock::time_point deadline = Clock::now() + kRoundLimit;
    while (true) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
        const bool match = done(event);
        Handle(event);
        if (match) return true;
      }
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || xcb_connection_has_error(conn_) != 0) return false;
      pollfd fd{xcb_get_file_descriptor(conn_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left.count()));
    }
  }

  // Frees the event; serves a request for CLIPBOARD's or PRIMARY's text.
  void Handle(xcb_generic_event_t* event) {
    if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
      const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
      const std::string& text =
          request->selection == primary_ ? options_.selection : options_.clipboard;
      xcb_atom_t property = request->property == XCB_NONE ? request->target : request->property;
      if (request->target == targets_) {
        const std::uint32_t offered[] = {targets_, utf8_, XCB_ATOM_STRING};
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, request->requestor, property,
                            XCB_ATOM_ATOM, 32, 3, offered);
      } else if (request->target == utf8_ || request->target == XCB_ATOM_STRING) {
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, request->requestor, property,
                            request->target, 8, static_cast<std::uint32_t>(text.size()),
                            text.data());
      } else {
        property = XCB_NONE;
      }
      xcb_selection_notify_event_t reply{};
      reply.response_type = XCB_SELECTION_NOTIFY;
      reply.time = request->time;
      reply.requestor = request->requestor;
      reply.selection = request->selection;
      reply.target = request->target;
      reply.property = property;
      xcb_send_event(conn_, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                     reinterpret_cast<const char*>(&reply));
      xcb_flush(conn_);
    }
    std::free(event);
  }

  Options options_;
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t window_ = 0;
  std::uint8_t fixesEvent_ = 0;
  xcb_atom_t clipboard_ = 0;
  xcb_atom_t targets_ = 0;
  xcb_atom_t utf8_ = 0;
  std::vector<std::uint8_t> modifiers_;
  std::uint8_t key_ = 0;
  xcb_window_t field_ = 0;
  xcb_atom_t primary_ = XCB_ATOM_NONE;  // served only with a field
  xcb_atom_t fieldProperty_ = 0;
  std::uint8_t v_ = 0;
  bool ok_ = false;
};

double Percentile(const std::vector<double>& sorted, double fraction) {
  const double position = fraction * static_cast<double>(sorted.size() - 1);
  const auto index = static_cast<std::size_t>(position + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--key") {
      options.key = argv[i + 1];
    } else if (name == "--presses") {
      options.presses = std::max(1, std::atoi(argv[i + 1]));
    } else if (name == "--clipboard") {
      options.clipboard = argv[i + 1];
    } else if (name == "--selection") {
      options.selection = argv[i + 1];
    } else if (name == "--paste") {
      options.paste = argv[i + 1];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--key F10|F11] [--presses N] [--clipboard TEXT] "
                   "[--selection TEXT --paste WORDS]\n",
                   argv[0]);
      return 2;
    }
  }
  if (options.paste.empty() != options.selection.empty() ||
      (!options.paste.empty() && options.clipboard.empty())) {
    std::fprintf(stderr, "--paste needs --selection and --clipboard\n");
    return 2;
  }
  Session session(options);
  const std::string what =
      "Ctrl+Alt+Shift+" + options.key + (options.paste.empty() ? "" : ", words in the field");
  if (!session.ok()) {
    std::fprintf(stderr, "no X display with XFixes and XTEST, or no key codes for the keys\n");
    return 2;
  }
  std::vector<double> times;
  int failed = 0;
  for (int i = 0; i < kWarmUpPresses + options.presses; ++i) {
    const double elapsed = session.Round();
    if (i >= kWarmUpPresses) {
      if (elapsed < 0) {
        ++failed;
      } else {
        times.push_back(elapsed);
      }
    }
    std::this_thread::sleep_for(kPause);
  }
  if (times.empty()) {
    std::fprintf(stderr, "%s: no press brought the words\n", what.c_str());
    return 1;
  }
  std::sort(times.begin(), times.end());
  std::printf("%s: %zu presses, median %.2f ms, p90 %.2f ms, min %.2f ms, max %.2f ms",
              what.c_str(), times.size(), Percentile(times, 0.5), Percentile(times, 0.9),
              times.front(), times.back());
  if (failed > 0) std::printf(", %d presses timed out", failed);
  std::printf("\n");
  return failed == 0 ? 0 : 1;
}
