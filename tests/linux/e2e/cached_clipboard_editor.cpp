// tesmira_cached_clipboard_editor: a stand-in for an editor that keeps its own
// copy of what it put on the clipboard, as LibreOffice does. When another
// program takes CLIPBOARD it does not drop that copy at once: it asks the new
// owner for its TARGETS and drops the copy only once the answer shows the
// clipboard is no longer its own. A Ctrl+V handled before that answer pastes
// the editor's own copy, without asking anyone.
//
//   tesmira_cached_clipboard_editor TITLE DOCUMENT COPIED [LATE_MS | frozen]
//
// The window holds DOCUMENT, all of it selected (PRIMARY), and owns CLIPBOARD
// with COPIED as if the user had copied it there, as text and as HTML
// ("<b>COPIED</b>"). Ctrl+V (on whichever key
// gives "v" in some layout) replaces the document by the paste; Return
// prints the document and one line saying where the paste came from ("own
// copy", "clipboard" or "none"), then ends. With LATE_MS it is a slow
// program: it asks for the clipboard's text that long after the Ctrl+V.
// "frozen" makes it a program that hangs: it owns its selections and never
// answers a request for them.
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <unistd.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "shell/xcb_atoms.h"

using tesmira::InternAtom;

namespace {

struct Editor {
  xcb_connection_t* conn = nullptr;
  xcb_window_t window = XCB_NONE;
  xcb_key_symbols_t* symbols = nullptr;
  xcb_atom_t clipboard = 0, targets = 0, utf8 = 0, html = 0, stampProperty = 0,
             checkProperty = 0, pasteProperty = 0;
  std::string document, ownCopy;
  bool started = false;        // owns its selections
  bool ownsClipboard = false;  // as far as the editor knows
  std::string pastedFrom = "none";

  bool IsKey(xcb_keycode_t keycode, xcb_keysym_t keysym) const {
    for (int column = 0; column < 8; ++column) {
      if (xcb_key_symbols_get_keysym(symbols, keycode, column) == keysym) return true;
    }
    return false;
  }

  void Serve(const xcb_selection_request_event_t& request) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_ATOM_NONE;
    const std::string& text = request.selection == clipboard ? ownCopy : document;
    if (request.target == targets) {
      const xcb_atom_t offered[] = {targets, utf8, XCB_ATOM_STRING, html};
      xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                          XCB_ATOM_ATOM, 32, request.selection == clipboard ? 4 : 3, offered);
      notify.property = request.property;
    } else if (request.target == html && request.selection == clipboard) {
      const std::string marked = "<b>" + ownCopy + "</b>";
      xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, request.property, html,
                          8, static_cast<std::uint32_t>(marked.size()), marked.data());
      notify.property = request.property;
    } else if (request.target == utf8 || request.target == XCB_ATOM_STRING) {
      xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                          request.target, 8, static_cast<std::uint32_t>(text.size()), text.data());
      notify.property = request.property;
    }
    xcb_send_event(conn, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(conn);
  }

  std::string TakeProperty(xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        conn, xcb_get_property(conn, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
        nullptr);
    std::string value;
    if (reply != nullptr) {
      value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                   static_cast<std::size_t>(xcb_get_property_value_length(reply)));
      std::free(reply);
    }
    return value;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: tesmira_cached_clipboard_editor TITLE DOCUMENT COPIED "
                         "[LATE_MS | frozen]\n");
    return 2;
  }
  const bool frozen = argc == 5 && std::strcmp(argv[4], "frozen") == 0;
  const int lateMs = argc == 5 && !frozen ? std::atoi(argv[4]) : 0;
  Editor e;
  e.document = argv[2];
  e.ownCopy = argv[3];
  e.conn = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(e.conn) != 0) return 1;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(e.conn)).data;
  e.symbols = xcb_key_symbols_alloc(e.conn);
  e.clipboard = InternAtom(e.conn, "CLIPBOARD");
  e.targets = InternAtom(e.conn, "TARGETS");
  e.utf8 = InternAtom(e.conn, "UTF8_STRING");
  e.html = InternAtom(e.conn, "text/html");
  e.stampProperty = InternAtom(e.conn, "TESMIRA_EDITOR_STAMP");
  e.checkProperty = InternAtom(e.conn, "TESMIRA_EDITOR_CHECK");
  e.pasteProperty = InternAtom(e.conn, "TESMIRA_EDITOR_PASTE");

  e.window = xcb_generate_id(e.conn);
  const std::uint32_t values[] = {screen->white_pixel,
                                  XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_create_window(e.conn, XCB_COPY_FROM_PARENT, e.window, screen->root, 0, 0, 300, 80, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  const std::string title = argv[1];
  xcb_change_property(e.conn, XCB_PROP_MODE_REPLACE, e.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(title.size()), title.data());
  xcb_change_property(e.conn, XCB_PROP_MODE_REPLACE, e.window, InternAtom(e.conn, "_NET_WM_NAME"),
                      e.utf8, 8, static_cast<std::uint32_t>(title.size()), title.data());
  constexpr char kClass[] = "cached-editor\0CachedEditor";
  xcb_change_property(e.conn, XCB_PROP_MODE_REPLACE, e.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                      8, sizeof kClass, kClass);
  const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(e.conn, XCB_PROP_MODE_REPLACE, e.window, InternAtom(e.conn, "_NET_WM_PID"),
                      XCB_ATOM_CARDINAL, 32, 1, &pid);
  xcb_map_window(e.conn, e.window);
  // A real timestamp for the selections: the one of a property change.
  xcb_change_property(e.conn, XCB_PROP_MODE_APPEND, e.window, e.stampProperty, XCB_ATOM_STRING, 8,
                      0, "");
  xcb_flush(e.conn);

  for (;;) {
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_wait_for_event(e.conn),
                                                                      &std::free);
    if (event == nullptr) return 1;
    switch (event->response_type & 0x7F) {
      case XCB_PROPERTY_NOTIFY: {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        if (e.started || p->atom != e.stampProperty) break;
        e.started = true;
        xcb_set_selection_owner(e.conn, e.window, XCB_ATOM_PRIMARY, p->time);
        xcb_set_selection_owner(e.conn, e.window, e.clipboard, p->time);
        e.ownsClipboard = true;
        xcb_flush(e.conn);
        break;
      }
      case XCB_SELECTION_REQUEST:
        if (!frozen) e.Serve(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
        break;
      case XCB_SELECTION_CLEAR: {
        const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event.get());
        if (clear->selection != e.clipboard) break;
        // Is the clipboard still ours? Asked, not assumed: the copy stays
        // until the answer comes.
        xcb_convert_selection(e.conn, e.window, e.clipboard, e.targets, e.checkProperty,
                              XCB_CURRENT_TIME);
        xcb_flush(e.conn);
        break;
      }
      case XCB_SELECTION_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
        if (notify->property == e.checkProperty) {
          e.TakeProperty(e.checkProperty);
          e.ownsClipboard = false;
        } else if (notify->property == e.pasteProperty) {
          e.document = e.TakeProperty(e.pasteProperty);
          e.pastedFrom = "clipboard";
        }
        break;
      }
      case XCB_KEY_PRESS: {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
        if (e.IsKey(key->detail, XK_Return)) {
          std::printf("%s\n%s\n", e.document.c_str(), e.pastedFrom.c_str());
          return 0;
        }
        if ((key->state & XCB_MOD_MASK_CONTROL) == 0 || !e.IsKey(key->detail, XK_v)) break;
        if (e.ownsClipboard) {
          e.document = e.ownCopy;
          e.pastedFrom = "own copy";
        } else {
          if (lateMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
          xcb_convert_selection(e.conn, e.window, e.clipboard, e.utf8, e.pasteProperty, key->time);
          xcb_flush(e.conn);
        }
        break;
      }
      default:
        break;
    }
  }
}
