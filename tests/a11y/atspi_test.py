#!/usr/bin/python3
"""Assistive technology sees the window: through AT-SPI, the four push buttons
are named by their captions and the image area has a name and a description.
Roles are compared as roles, not by their names, which at-spi2-core renamed
("push button" became "button").
And the error box for a handler that throws shows the exception's message.

Run inside a private Xvfb (with_xvfb, built with the tests) and its own
D-Bus session (dbus-run-session), with the program's path and the throwing
test program's path. Prints 'N passed, M failed'."""

import os
import subprocess
import sys
import tempfile
import time


def find_application(pyatspi, name, timeout=15.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.1)
    raise RuntimeError("the program never appeared on the accessibility bus")


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def settled(find):
    """What find() gives, or None where the tree changed under it."""
    try:
        return find() or None
    except Exception:  # pyatspi raises its own and GLib's errors for a node that went away
        return None


def wait_for(find, timeout=15.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    return None


# The button to press in the throwing program, and how its error box's
# message begins: the exception's own message, or words for running out of
# memory instead of the library's "std::bad_alloc".
ERROR_BOXES = [("Throw", "the handler failed on purpose"), ("Exhaust", "Out of memory: ")]


def check_error_box(pyatspi, program, env, button, message):
    """Presses `button` through AT-SPI; the error box must carry the message."""
    process = subprocess.Popen([program, "--gtk-module=gail", "--gtk-module=atk-bridge"], env=env)
    try:
        app = find_application(pyatspi, os.path.basename(program))
        throw = [n for n in walk(app) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == button][0]
        # Twice: after Continue the program goes on, and the second press
        # gives its box as the first did.
        for press in ("first", "second"):
            throw.queryAction().doAction(0)
            label = wait_for(lambda: [n for n in walk(app)
                                      if n.getRole() == pyatspi.ROLE_LABEL and n.name.startswith(message)])
            if not label:
                return ["%s, %s press: no label starting %r in the error box" % (button, press, message)]
            go_on = [n for n in walk(app)
                     if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name.replace("_", "") == "Continue"]
            if not go_on:
                return ["%s, %s press: no Continue button in the error box" % (button, press)]
            go_on[0].queryAction().doAction(0)
            # The box is gone before the next press (a walk that meets it
            # being torn down is tried again).
            if not wait_for(lambda: settled(lambda: not [n for n in walk(app) if n.getRole() == pyatspi.ROLE_LABEL
                                                         and n.name.startswith(message)])):
                return ["%s, %s press: the box stayed after Continue" % (button, press)]
        return [] if process.poll() is None else ["%s: the program ended after Continue" % button]
    finally:
        process.kill()
        process.wait()


def main():
    program, throwing_program = sys.argv[1], sys.argv[2]
    display = os.environ["DISPLAY"]  # a private Xvfb: with_xvfb, built with the tests
    home = tempfile.mkdtemp()
    env = dict(os.environ, DISPLAY=display, HOME=home, NO_AT_BRIDGE="0")
    app_process = subprocess.Popen([program, "--gtk-module=gail", "--gtk-module=atk-bridge"], env=env)
    try:
        import pyatspi
        app = find_application(pyatspi, os.path.basename(program))
        nodes = list(walk(app))
        buttons = sorted(n.name for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON)
        drawing = [n for n in nodes if n.getRole() == pyatspi.ROLE_IMAGE]
        failures = []
        if buttons != sorted(["Plot_Imp", "Save", "Plot_Exp", "Exit"]):
            failures.append("buttons seen: %r" % buttons)
        if len(drawing) != 1 or drawing[0].name != "Plot area" or not drawing[0].description:
            failures.append("image area seen: %r" % [(d.name, d.description) for d in drawing])
        print("buttons:", ", ".join(buttons))
        print("image area:", [(d.name, d.description) for d in drawing])
        box_failures = []
        for button, message in ERROR_BOXES:
            box_failures += check_error_box(pyatspi, throwing_program, env, button, message)
        print("error boxes:", "show their messages" if not box_failures else box_failures)
        for failure in failures + box_failures:
            print("FAIL:", failure)
        failed = (1 if failures else 0) + (1 if box_failures else 0)
        print("%d passed, %d failed" % (2 - failed, failed))
        return 1 if failed else 0
    finally:
        app_process.kill()
        app_process.wait()


if __name__ == "__main__":
    sys.exit(main())
