#!/usr/bin/python3
"""Asks the window manager to change a window's state, as a pager or a key binding does.

    wm_state.py <window> add|remove|toggle <state> [<state>]

A state is the end of an _NET_WM_STATE atom: MAXIMIZED_VERT, MAXIMIZED_HORZ, FULLSCREEN.
The request goes to the root window; the window manager decides and answers by changing
the window (and its _NET_WM_STATE property), which the caller waits for itself.
"""
import sys

from Xlib import X, display
from Xlib.protocol import event

ACTIONS = {"remove": 0, "add": 1, "toggle": 2}


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[2] not in ACTIONS:
        sys.exit(__doc__.strip().splitlines()[2].strip())
    d = display.Display()
    root = d.screen().root
    w = d.create_resource_object("window", int(sys.argv[1], 0))
    states = [d.intern_atom("_NET_WM_STATE_" + s) for s in sys.argv[3:]] + [0]
    # Source indication 2: a pager or another tool acting for the user.
    data = (32, [ACTIONS[sys.argv[2]], states[0], states[1], 2, 0])
    msg = event.ClientMessage(window=w, client_type=d.intern_atom("_NET_WM_STATE"), data=data)
    root.send_event(msg, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.sync()


if __name__ == "__main__":
    main()
