#!/usr/bin/python3
"""Assistive technology sees the window: through AT-SPI, the four push buttons
are named by their captions and the image area has a name and a description.

Run inside its own D-Bus session (dbus-run-session) with the program path as
argument; starts a private Xvfb. Prints '1 passed, 0 failed' or fails."""

import os
import subprocess
import sys
import tempfile
import time


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset", "-displayfd", str(write_end)],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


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


def main():
    program = sys.argv[1]
    xvfb, display = start_xvfb()
    home = tempfile.mkdtemp()
    env = dict(os.environ, DISPLAY=display, HOME=home, NO_AT_BRIDGE="0")
    app_process = subprocess.Popen([program, "--gtk-module=gail", "--gtk-module=atk-bridge"], env=env)
    try:
        os.environ["DISPLAY"] = display
        import pyatspi
        app = find_application(pyatspi, os.path.basename(program))
        nodes = list(walk(app))
        buttons = sorted(n.name for n in nodes if n.getRoleName() == "push button")
        drawing = [n for n in nodes if n.getRoleName() == "image"]
        failures = []
        if buttons != sorted(["Plot_Imp", "Save", "Plot_Exp", "Exit"]):
            failures.append("buttons seen: %r" % buttons)
        if len(drawing) != 1 or drawing[0].name != "Plot area" or not drawing[0].description:
            failures.append("image area seen: %r" % [(d.name, d.description) for d in drawing])
        print("buttons:", ", ".join(buttons))
        print("image area:", [(d.name, d.description) for d in drawing])
        for failure in failures:
            print("FAIL:", failure)
        print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
        return 1 if failures else 0
    finally:
        app_process.kill()
        app_process.wait()
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
