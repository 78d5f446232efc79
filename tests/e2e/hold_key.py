#!/usr/bin/python3
"""Holds a key down until the X server has repeated it, then lets it go.

    hold_key.py <key name> [repeats, default 10] [timeout in seconds, default 20]

The key goes down through XTEST; the server's own auto-repeat then sends the focused
window release and press pairs. The RECORD extension shows those presses as the server
delivers them, so the key is released only once the window got the wanted number of
repeats, however slow the machine is. Exits 1 when the repeats do not come in time.
"""
import sys
import threading
import time

from Xlib import X, XK, display
from Xlib.ext import record, xtest
from Xlib.protocol import rq


def main():
    name = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    timeout = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0
    ctl = display.Display()
    rec = display.Display()
    if not ctl.has_extension("RECORD"):
        sys.exit("hold_key: the X server has no RECORD extension")
    keysym = XK.string_to_keysym(name)
    keycode = ctl.keysym_to_keycode(keysym)
    if not keysym or not keycode:
        sys.exit(f"hold_key: no key {name!r} on the keyboard map")

    presses = 0
    started = threading.Event()
    enough = threading.Event()

    def seen(reply):
        nonlocal presses
        if reply.category == record.StartOfData:
            started.set()
            return
        if reply.category != record.FromServer or reply.client_swapped:
            return
        data = reply.data
        while len(data):
            ev, data = rq.EventField(None).parse_binary_value(data, rec.display, None, None)
            if ev.type == X.KeyPress and ev.detail == keycode:
                presses += 1
                if presses > repeats:
                    enough.set()

    ctx = ctl.record_create_context(0, [record.AllClients], [{
        "core_requests": (0, 0), "core_replies": (0, 0),
        "ext_requests": (0, 0, 0, 0), "ext_replies": (0, 0, 0, 0),
        "delivered_events": (0, 0), "device_events": (X.KeyPress, X.KeyRelease),
        "errors": (0, 0), "client_started": False, "client_died": False,
    }])
    ctl.sync()  # the context must exist before the other connection enables it
    recorder = threading.Thread(target=rec.record_enable_context, args=(ctx, seen), daemon=True)
    recorder.start()
    if not started.wait(timeout):
        sys.exit("hold_key: the recording did not start")

    xtest.fake_input(ctl, X.KeyPress, keycode)
    ctl.sync()
    # The server passes recorded events on when it next writes to its clients: a round
    # trip now and then keeps them coming while nothing else happens on the display.
    end = time.monotonic() + timeout
    while not enough.is_set() and time.monotonic() < end:
        ctl.get_input_focus()
        enough.wait(0.05)
    got = enough.is_set()
    xtest.fake_input(ctl, X.KeyRelease, keycode)
    ctl.record_disable_context(ctx)
    ctl.sync()
    recorder.join(timeout)
    ctl.record_free_context(ctx)
    ctl.sync()
    if not got:
        sys.exit(f"hold_key: {name} was repeated {max(presses - 1, 0)} times in {timeout:g} s, not {repeats}")


if __name__ == "__main__":
    main()
