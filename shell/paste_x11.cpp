/*
 * Finds the focused application, waits for the keyboard to be released, types the paste and sorts
 * out whose clipboard requests are whose. Methods that talk to the server for a new paste go
 * through Connect, which refills the atoms, masks and asking window for the connection it gets;
 * the const checks use what it left and return false without a connection. FocusedWindow starts a
 * paste by emptying the process cache that SameProgram fills through ProcessOf. AskOwnerOfPrimary
 * sends a question and OwnerAnswered collects the reply later, with answered_ carrying the result
 * between them.
 */
#include "shell/paste_x11.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/res.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "shell/xcb_atoms.h"

namespace tesmira {
namespace {

struct KeySymbolsDeleter {
  void operator()(xcb_key_symbols_t* symbols) const noexcept { xcb_key_symbols_free(symbols); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

// WM_CLASS strings of terminal emulators, in lower case.
constexpr std::array<std::string_view, 24> kTerminals = {
    "xterm",
    "urxvt",
    "rxvt",
    "gnome-terminal",
    "gnome-terminal-server",
    "konsole",
    "xfce4-terminal",
    "alacritty",
    "kitty",
    "foot",
    "tilix",
    "terminator",
    "st",
    "st-256color",
    "wezterm",
    "org.wezfurlong.wezterm",
    "mate-terminal",
    "lxterminal",
    "qterminal",
    "eterm",
    "sakura",
    "guake",
    "yakuake",
    "terminology",
};

// The formats Qt serves a text in, besides STRING. A read in another one is
// refused and followed by a second read: GTK asks for
// text/plain;charset=utf-8 first, then for UTF8_STRING.
constexpr std::array<std::string_view, 3> kTextTargetNames = {"UTF8_STRING", "TEXT", "text/plain"};

// The keys that make a keystroke a different shortcut while held, whenever
// they went down.
constexpr std::array<xcb_keysym_t, 10> kModifierKeysyms = {
    XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L,
    XK_Alt_R,   XK_Meta_L,  XK_Meta_R,    XK_Super_L,   XK_Super_R,
};

constexpr std::chrono::milliseconds kKeyboardPoll(10);

// Folds ASCII letters only, so the result does not depend on the locale. The size check comes
// first because std::equal reads b for the length of a.
bool EqualIgnoringCase(std::string_view a, std::string_view b) noexcept {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The whole name has to match: "st" is a terminal, while "steam" is not.
bool IsTerminalName(std::string_view name) noexcept {
  return std::any_of(kTerminals.begin(), kTerminals.end(), [name](std::string_view terminal) {
    return EqualIgnoringCase(name, terminal);
  });
}

// The first keycode that gives `keysym` unshifted or shifted in the first
// layout, else in any other (a Russian first layout has no Latin letters;
// its V key gives "v" in the second); 0 for none. Toolkits match Ctrl+V on
// that key whichever layout is active, as they do when the user presses it.
xcb_keycode_t KeycodeOf(xcb_connection_t* conn, xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
  // The core mapping lists group 1's two levels, group 2's, then the rest.
  constexpr int kFirstGroupColumns = 2;
  constexpr int kColumns = 16;  // past the keycode's last one, no symbol
  const xcb_setup_t* setup = xcb_get_setup(conn);
  // The first group is tried on the whole keyboard before the other columns. With Russian first,
  // columns 0 and 1 of the V key hold Cyrillic, and "v" turns up at column 2 in the second pass.
  for (const int columns : {kFirstGroupColumns, kColumns}) {
    // Counted in unsigned, since max_keycode may be 255 and an 8-bit counter would wrap to 0 and
    // never end.
    for (unsigned code = setup->min_keycode; code <= setup->max_keycode; ++code) {
      const auto keycode = static_cast<xcb_keycode_t>(code);
      for (int column = 0; column < columns; ++column) {
        if (xcb_key_symbols_get_keysym(symbols, keycode, column) == keysym) return keycode;
      }
    }
  }
  return 0;
}

}  // namespace

bool IsTerminalClass(std::string_view instance, std::string_view className) noexcept {
  return IsTerminalName(instance) || IsTerminalName(className);
}

X11Paste::X11Paste(std::string display) : connection_(std::move(display)) { Connect(); }

X11Paste::~X11Paste() = default;

bool X11Paste::available() { return Connect() && xtest_; }

bool X11Paste::Connect() {
  // conn_ is assigned only after this callback returns, so the code inside has to use the conn it
  // is given.
  conn_ = connection_.Ensure([this](xcb_connection_t* conn, xcb_window_t root) {
    root_ = root;
    // The mask covers the bits a client picks itself; the rest is its base. With mask 0x1FFFFF,
    // resource 0x3A00007 has base 0x3A00000.
    resourceMask_ = xcb_get_setup(conn)->resource_id_mask;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(conn, &xcb_test_id);
    xtest_ = xtest != nullptr && xtest->present != 0;
    const xcb_query_extension_reply_t* xres = xcb_get_extension_data(conn, &xcb_res_id);
    xres_ = xres != nullptr && xres->present != 0;
    processes_.clear();
    clipboard_ = InternAtom(conn, "CLIPBOARD");
    timestamp_ = InternAtom(conn, "TIMESTAMP");
    answerProperty_ = InternAtom(conn, "_TESMIRA_OWNER_ANSWER");
    askingWindow_ = xcb_generate_id(conn);
    // A selection request needs a requestor window. This one is never mapped, and an input-only
    // window must have depth and border width 0.
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, askingWindow_, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    answered_ = false;
    // assign drops the atoms of an earlier connection, so reconnecting does not pile up
    // duplicates. STRING is predefined and needs no interning.
    textTargets_.assign(1, XCB_ATOM_STRING);
    for (const std::string_view target : kTextTargetNames) {
      const xcb_atom_t atom = InternAtom(conn, target);
      // An atom that could not be had is left out, or a request with target None would match it.
      if (atom != XCB_ATOM_NONE) textTargets_.push_back(atom);
    }
  });
  return conn_ != nullptr;
}

std::optional<X11Paste::Target> X11Paste::FocusedWindow() {
  if (!Connect()) return std::nullopt;
  // Client bases can be reused, so what was learned for an earlier paste is dropped here.
  processes_.clear();
  XcbPtr<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  // None (0) and PointerRoot (1) name no window.
  if (focus == nullptr || focus->focus == XCB_NONE ||
      focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) {
    return std::nullopt;
  }
  // A window tree is shallow; the bound only guards against a loop.
  constexpr int kMaxDepth = 64;
  xcb_window_t window = focus->focus;
  for (int depth = 0; depth < kMaxDepth && window != XCB_NONE && window != root_; ++depth) {
    // Both requests go out before either reply is read, which costs one round trip per level
    // instead of two. The length 256 counts 4-byte units, so up to 1024 bytes are read.
    const auto classCookie =
        xcb_get_property(conn_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    const auto treeCookie = xcb_query_tree(conn_, window);
    XcbPtr<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(conn_, classCookie, nullptr));
    XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn_, treeCookie, nullptr));
    if (wmClass != nullptr && wmClass->format == 8 &&
        xcb_get_property_value_length(wmClass.get()) > 0) {
      // Two strings, each ended by a NUL (the last one's is sometimes
      // missing).
      const std::string_view value(
          static_cast<const char*>(xcb_get_property_value(wmClass.get())),
          static_cast<std::size_t>(xcb_get_property_value_length(wmClass.get())));
      // "xterm\0XTerm\0" splits into instance "xterm" and class "XTerm". With no NUL at all, the
      // whole value is the instance and the class stays empty.
      const std::size_t end = value.find('\0');
      Target target;
      target.window = window;
      target.instance = std::string(value.substr(0, end));
      if (end != std::string_view::npos) {
        const std::string_view rest = value.substr(end + 1);
        target.className = std::string(rest.substr(0, rest.find('\0')));
      }
      return target;
    }
    if (tree == nullptr) return std::nullopt;  // gone meanwhile
    window = tree->parent;
  }
  return std::nullopt;
}

// Needs a connection, so WaitForKeysUp calls Connect first. One keysym can sit on several keys and
// one key can be listed twice; the caller sets bits, so repeats do no harm.
std::vector<xcb_keycode_t> X11Paste::ModifierKeycodes() const {
  const KeySymbols symbols(xcb_key_symbols_alloc(conn_));
  std::vector<xcb_keycode_t> keycodes;
  for (const xcb_keysym_t keysym : kModifierKeysyms) {
    XcbPtr<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    if (codes == nullptr) continue;
    for (const xcb_keycode_t* code = codes.get(); *code != XCB_NO_SYMBOL; ++code) {
      keycodes.push_back(*code);
    }
  }
  return keycodes;
}

bool X11Paste::WaitForKeysUp(std::chrono::milliseconds limit, const std::function<void()>& idle) {
  if (!Connect()) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Bit k of byte k / 8: keycode k is down.
  std::array<std::uint8_t, 32> watched{};
  for (const xcb_keycode_t code : ModifierKeycodes()) {
    // Keycode 37 becomes bit 5 of byte 4, the layout of the server's reply.
    watched[code / 8] = static_cast<std::uint8_t>(watched[code / 8] | (1U << (code % 8)));
  }
  bool first = true;
  for (;;) {
    XcbPtr<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(conn_, xcb_query_keymap(conn_), nullptr));
    if (keymap == nullptr) return false;
    bool held = false;
    for (std::size_t i = 0; i < watched.size(); ++i) {
      // Only the first reading adds keys, so a letter pressed later is not waited for. The
      // modifiers are in the set from the start and count whenever they go down.
      if (first) watched[i] = static_cast<std::uint8_t>(watched[i] | keymap->keys[i]);
      held = held || (keymap->keys[i] & watched[i]) != 0;
    }
    first = false;
    // Tested before the deadline, so even a limit of 0 gets one reading and succeeds when nothing
    // is held.
    if (!held) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The time spent in idle counts towards the limit.
    if (idle) idle();
    std::this_thread::sleep_for(kKeyboardPoll);
  }
}

bool X11Paste::SendPaste() {
  if (!available()) return false;
  const KeySymbols symbols(xcb_key_symbols_alloc(conn_));
  const xcb_keycode_t control = KeycodeOf(conn_, symbols.get(), XK_Control_L);
  const xcb_keycode_t v = KeycodeOf(conn_, symbols.get(), XK_v);
  // Both keycodes are known before anything is sent, so a missing key cannot leave Control pressed
  // alone.
  if (control == 0 || v == 0) return false;
  // Control goes down first and comes up last, so that both events of V happen while it is held.
  // The time argument is a delay here, and XCB_CURRENT_TIME is 0: no delay.
  xcb_test_fake_input(conn_, XCB_KEY_PRESS, control, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(conn_, XCB_KEY_PRESS, v, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(conn_, XCB_KEY_RELEASE, v, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  // Checking the last request waits until the server has handled all four.
  XcbPtr<xcb_generic_error_t> error(
      xcb_request_check(conn_, xcb_test_fake_input_checked(conn_, XCB_KEY_RELEASE, control,
                                                           XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0)));
  return error == nullptr;
}

bool X11Paste::SameClient(std::uint32_t a, std::uint32_t b) const noexcept {
  return conn_ != nullptr && (a & ~resourceMask_) == (b & ~resourceMask_);
}

bool X11Paste::SameProgram(std::uint32_t a, std::uint32_t b) const {
  // The comparison of bases needs no round trip, so the server is asked only when it fails.
  if (SameClient(a, b)) return true;
  if (conn_ == nullptr || !xres_) return false;
  const std::int64_t process = ProcessOf(a);
  // Two clients with unknown processes are both -1; the sign test keeps them from passing as one
  // program.
  return process >= 0 && process == ProcessOf(b);
}

std::int64_t X11Paste::ProcessOf(std::uint32_t resource) const {
  const std::uint32_t base = resource & ~resourceMask_;
  for (const auto& [client, process] : processes_) {
    if (client == base) return process;
  }
  std::int64_t process = -1;
  // Asked for nothing but the process, the server answers with it alone.
  xcb_res_client_id_spec_t wanted{resource, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  const XcbPtr<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(
      conn_, xcb_res_query_client_ids(conn_, 1, &wanted), nullptr));
  if (reply != nullptr) {
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem != 0;
         xcb_res_client_id_value_next(&ids)) {
      // A process id is a single 32-bit value; an entry of another length is skipped and the
      // result stays -1.
      if (xcb_res_client_id_value_value_length(ids.data) == 1) {
        process = *xcb_res_client_id_value_value(ids.data);
      }
    }
  }
  // Failures are stored too, so an unknown client is not asked about again until the cache is
  // emptied.
  processes_.emplace_back(base, process);
  return process;
}

bool X11Paste::IsRequestFrom(const xcb_selection_request_event_t& request,
                             xcb_window_t target) const {
  // The selection is compared first, because SameProgram may wait for the server.
  return conn_ != nullptr && request.selection == clipboard_ &&
         SameProgram(request.requestor, target);
}

xcb_window_t X11Paste::ClipboardOwner() {
  if (!Connect()) return XCB_NONE;
  XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
      conn_, xcb_get_selection_owner(conn_, clipboard_), nullptr));
  // A failed request and an unowned clipboard look the same to the caller.
  return owner != nullptr ? owner->owner : XCB_NONE;
}

bool X11Paste::AskOwnerOfPrimary(xcb_window_t target) {
  if (!Connect() || timestamp_ == XCB_NONE) return false;
  XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
      conn_, xcb_get_selection_owner(conn_, XCB_ATOM_PRIMARY), nullptr));
  if (owner == nullptr || owner->owner == XCB_NONE || !SameProgram(owner->owner, target)) {
    return false;
  }
  (void)OwnerAnswered();  // an answer to an earlier question is no answer to this one
  answered_ = false;
  // Only the arrival of the answer matters, not the time it carries.
  xcb_convert_selection(conn_, askingWindow_, XCB_ATOM_PRIMARY, timestamp_, answerProperty_,
                        XCB_CURRENT_TIME);
  // No reply is awaited here, so without the flush the question could stay in the output buffer.
  xcb_flush(conn_);
  return true;
}

bool X11Paste::OwnerAnswered() {
  if (conn_ == nullptr) return false;
  // Empties the queue each time and drops whatever is not the answer, errors of unchecked requests
  // included.
  while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(conn_)}) {
    // The owner sends its answer with SendEvent, which sets the top bit: 0x9F & 0x7F is 31,
    // SelectionNotify.
    if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) continue;
    const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
    if (notify->requestor != askingWindow_ || notify->selection != XCB_ATOM_PRIMARY) continue;
    // A refusal, which carries no property, counts as well: it also shows that the owner got as
    // far as the question.
    answered_ = true;
    xcb_delete_property(conn_, askingWindow_, answerProperty_);
    xcb_flush(conn_);
  }
  // Stays true on later calls, until AskOwnerOfPrimary puts the next question.
  return answered_;
}

// Stricter than IsRequestFrom: a request for TARGETS passes there but not here, as it takes no
// text.
bool X11Paste::IsPasteRequest(const xcb_selection_request_event_t& request,
                              xcb_window_t target) const {
  return conn_ != nullptr && request.selection == clipboard_ &&
         std::find(textTargets_.begin(), textTargets_.end(), request.target) !=
             textTargets_.end() &&
         SameProgram(request.requestor, target);
}

}  // namespace tesmira
