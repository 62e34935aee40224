#!/usr/bin/python3
"""Finds a program's controls on the accessibility bus, as a screen reader does.

  atspi_control.py toggle PID CAPTION   click the check box CAPTION; prints its new state
  atspi_control.py state PID CAPTION    prints "checked" or "unchecked"
  atspi_control.py texts PID            prints the name of every object, one a line

PID is the process whose accessible application is meant. Each step waits a
bounded time (the program registers with the bus shortly after it starts);
exit status 1 with a message on stderr when something is not found.
"""
import sys
import time

import pyatspi

WAIT_SECONDS = 10


def find_app(pid):
    """The process's application with windows: under GTK's platform theme
    (Xfce, MATE, GNOME) the process also holds an empty one of GTK's."""
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application that just left the bus
                pass
        if time.monotonic() > deadline:
            return None
        time.sleep(0.1)


def walk(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from walk(child)


def find_check_box(app, caption):
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        for node in walk(app):
            if node.getRole() == pyatspi.ROLE_CHECK_BOX and node.name == caption:
                return node
        if time.monotonic() > deadline:
            return None
        time.sleep(0.1)


def is_checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def state_word(checked):
    return "checked" if checked else "unchecked"


def click(node):
    action = node.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    for wanted in ("toggle", "press", "click"):
        if wanted in names:
            return action.doAction(names.index(wanted))
    return action.nActions > 0 and action.doAction(0)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    command, pid = argv[1], int(argv[2])
    app = find_app(pid)
    if app is None:
        print(f"no accessible application with process id {pid}", file=sys.stderr)
        return 1
    if command == "texts":
        for node in walk(app):
            if node.name:
                print(node.name)
        return 0
    caption = argv[3]
    box = find_check_box(app, caption)
    if box is None:
        print(f"no check box captioned {caption!r}", file=sys.stderr)
        return 1
    if command == "state":
        print(state_word(is_checked(box)))
        return 0
    if command == "toggle":
        before = is_checked(box)
        if not click(box):
            print(f"the check box {caption!r} has no action", file=sys.stderr)
            return 1
        deadline = time.monotonic() + WAIT_SECONDS
        while is_checked(box) == before and time.monotonic() < deadline:
            time.sleep(0.05)
        print(state_word(is_checked(box)))
        return 0
    print(f"unknown command {command!r}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
