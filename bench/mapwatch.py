#!/usr/bin/python3
# Waits until a window with the given title is shown on the X display and prints that
# moment (nanoseconds since the epoch). It listens for the server's map events: polling
# for the window instead would itself keep the X server busy while the measured program
# talks to it, and slow that program down.
#   mapwatch.py <title> <seconds to wait at most>
# Prints "ready" once it listens; exits 1 when no such window appeared in time.
import select
import sys
import time
from Xlib import X, display


def main():
    title = sys.argv[1].encode()
    deadline = time.monotonic() + float(sys.argv[2])
    d = display.Display()
    root = d.screen().root
    net_wm_name = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    print("ready", flush=True)

    def shown_with_title(window):
        try:
            name = window.get_full_property(net_wm_name, utf8)
            return name is not None and name.value == title and window.get_attributes().map_state == X.IsViewable
        except Exception:  # the window went away meanwhile
            return False

    while time.monotonic() < deadline:
        if not d.pending_events():
            select.select([d.fileno()], [], [], max(0.0, deadline - time.monotonic()))
            if not d.pending_events():
                continue
        e = d.next_event()
        if e.type == X.MapNotify:
            if shown_with_title(e.window):
                print(time.time_ns(), flush=True)
                return 0
            # Titled after it was shown: watch its name.
            e.window.change_attributes(event_mask=X.PropertyChangeMask)
            d.sync()
            if shown_with_title(e.window):
                print(time.time_ns(), flush=True)
                return 0
        elif e.type == X.PropertyNotify and e.atom == net_wm_name and shown_with_title(e.window):
            print(time.time_ns(), flush=True)
            return 0
    return 1


sys.exit(main())
