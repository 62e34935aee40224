#!/usr/bin/python3
"""Drives a headless GNOME Shell session as its user would, over the session bus.

  gnome_control.py keyboard        gives the session a keyboard until ended
  gnome_control.py keys KEY+KEY... presses the keys in order and lets go of
                                   them in reverse (Super_L, Shift_L,
                                   Control_L, Alt_L, Return, F1..F12, a letter)
  gnome_control.py windows         prints every window, "TITLE<TAB>FOCUSED"
                                   (1 for the one with the keyboard focus)
  gnome_control.py copy TEXT       a GTK window that puts TEXT on the
                                   clipboard once it has the focus, prints
                                   "copied" and stays until ended
  gnome_control.py paste           a GTK window that prints the clipboard's
                                   text once it has the focus, then ends

The keys come from mutter's remote desktop as real keys of a keyboard of its
own, which lives only as long as the client that made it. A headless seat
has no keyboard before such a one, and without one no window is told it has
the focus: `keyboard` runs for the whole session. The windows come from
GNOME Shell's introspection, which answers only the desktop's portal, so
`windows` takes a portal's name on the (private) session bus first.
Exit status 1 with a message on stderr when a step fails.
"""
import sys
import time

MUTTER = "org.gnome.Mutter.RemoteDesktop"
SHELL_INTROSPECT = "org.gnome.Shell.Introspect"
# The names GNOME Shell lets see its windows; the first that is free is taken.
PORTAL_NAMES = ("org.freedesktop.impl.portal.desktop.gnome",
                "org.freedesktop.impl.portal.desktop.gtk")
KEY_GAP_SECONDS = 0.03
WAIT_SECONDS = 10


def keysym(name):
    names = {"Super_L": 0xFFEB, "Shift_L": 0xFFE1, "Control_L": 0xFFE3, "Alt_L": 0xFFE9,
             "Return": 0xFF0D}
    if name in names:
        return names[name]
    if len(name) == 1:
        return ord(name)
    if name.startswith("F") and name[1:].isdigit():
        return 0xFFBE + int(name[1:]) - 1
    raise ValueError("unknown key " + name)


def remote_session(bus):
    import dbus
    remote = dbus.Interface(bus.get_object(MUTTER, "/org/gnome/Mutter/RemoteDesktop"), MUTTER)
    session = dbus.Interface(bus.get_object(MUTTER, remote.CreateSession()), MUTTER + ".Session")
    session.Start()
    return session


def press(session, syms):
    import dbus
    for sym in syms:
        session.NotifyKeyboardKeysym(dbus.UInt32(sym), True)
        time.sleep(KEY_GAP_SECONDS)
    for sym in reversed(syms):
        session.NotifyKeyboardKeysym(dbus.UInt32(sym), False)
        time.sleep(KEY_GAP_SECONDS)


def windows(bus):
    import dbus
    for name in PORTAL_NAMES:
        if bus.request_name(name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) in (
                dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER,
                dbus.bus.REQUEST_NAME_REPLY_ALREADY_OWNER):
            break
    introspect = dbus.Interface(bus.get_object(SHELL_INTROSPECT, "/org/gnome/Shell/Introspect"),
                                SHELL_INTROSPECT)
    # The shell hears of the name's new owner shortly after.
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        try:
            return introspect.GetWindows()
        except dbus.DBusException:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def clipboard_window(text):
    """A GTK window that copies `text` (or reads, when None) once focused."""
    import gi
    gi.require_version("Gdk", "3.0")
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gdk, Gtk
    window = Gtk.Window(title="copy window" if text is not None else "paste window")
    window.add(Gtk.Entry())
    done = []

    def focused(*_):
        if done:
            return
        done.append(True)
        clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
        if text is not None:
            clipboard.set_text(text, -1)
            print("copied", flush=True)
        else:
            def got(_, content):
                print(content if content is not None else "", flush=True)
                Gtk.main_quit()
            clipboard.request_text(got)

    window.connect("focus-in-event", focused)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    command = argv[1]
    if command in ("copy", "paste"):
        clipboard_window(argv[2] if command == "copy" else None)
        return 0
    import dbus
    bus = dbus.SessionBus()
    if command == "keyboard":
        session = remote_session(bus)
        press(session, [keysym("Shift_L")])  # the keyboard comes with its first key
        print("ready", flush=True)
        while True:
            time.sleep(60)
    if command == "keys" and len(argv) == 3:
        press(remote_session(bus), [keysym(name) for name in argv[2].split("+")])
        return 0
    if command == "windows":
        for props in windows(bus).values():
            print("%s\t%d" % (props.get("title", ""), 1 if props.get("has-focus") else 0))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
