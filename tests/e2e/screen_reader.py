"""Reads out the messages that a program shows, as a screen reader does: over
the desktop's accessibility bus (AT-SPI), which the session bus in
DBUS_SESSION_BUS_ADDRESS leads to.

    screen_reader.py PID [--buttons]

prints, as JSON, one list per alert window of process PID on the screen: the
texts of its labels on the screen, top to bottom; with --buttons, its push
buttons instead, each as [name, x, y, width, height] on the screen. The status
is 1 when the program is not (yet) known on the bus.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def descendants(node):
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            yield child
            yield from descendants(child)


def labels(alert):
    return [label.get_name() for label in descendants(alert)
            if label.get_role() == Atspi.Role.LABEL and showing(label) and label.get_name()]


def buttons(alert):
    found = []
    for button in descendants(alert):
        if button.get_role() == Atspi.Role.PUSH_BUTTON and showing(button):
            box = button.get_extents(Atspi.CoordType.SCREEN)
            found.append([button.get_name(), box.x, box.y, box.width, box.height])
    return found


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
    apps = [app for app in apps if app is not None and app.get_process_id() == pid]
    if not apps:
        return 1
    messages = []
    for app in apps:
        for node in descendants(app):
            if node.get_role() == Atspi.Role.ALERT and showing(node):
                messages.append(buttons(node) if "--buttons" in sys.argv[2:] else labels(node))
    json.dump(messages, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
