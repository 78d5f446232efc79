#!/usr/bin/python3
"""Writes down every top-level window mapped on the display while it runs.

    map_watch.py <log file>

The log gets "ready" once the watch is on, then a line "map <window> <pid> <name>" for
each window mapped (pid and name "-" when the window was gone before they could be read).
A window that shows only for a moment is caught too, which a look at the windows at one
time would miss. On SIGTERM it takes in every event the server sent before, writes
"done" and ends.
"""
import select
import signal
import sys

from Xlib import X, display, error


def main():
    out = open(sys.argv[1], "w", buffering=1)
    d = display.Display()
    root = d.screen().root
    pid_atom, name_atom = d.intern_atom("_NET_WM_PID"), d.intern_atom("_NET_WM_NAME")
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    out.write("ready\n")

    def note(e):
        if e.type != X.MapNotify:
            return
        w = e.window
        pid, name = "-", "-"
        try:
            p = w.get_full_property(pid_atom, X.AnyPropertyType)
            n = w.get_full_property(name_atom, X.AnyPropertyType)
            pid = str(p.value[0]) if p is not None and len(p.value) else "none"
            name = n.value.decode("utf-8", "replace") if n is not None else "none"
        except error.XError:
            pass
        out.write(f"map {w.id:#x} {pid} {name}\n")

    while not stop:
        while d.pending_events():
            note(d.next_event())
        try:
            select.select([d.fileno()], [], [], 0.1)
        except InterruptedError:
            pass
    d.sync()  # every event sent before this answer is in now
    while d.pending_events():
        note(d.next_event())
    out.write("done\n")


if __name__ == "__main__":
    main()
