#!/usr/bin/python3
"""Clicks, and waits until programs on the display have handled everything sent so far.

    xsync.py --serve        answers one request a line on stdin with "ok" or "error <why>"
    xsync.py [window ...]   one "sync" request, for a shell without the server

Requests:
    sync [window ...]       the windows' programs have handled all input sent so far
    sync-focus              the same for the window that has the keyboard focus
    focused <window>        the window has the keyboard focus, and its program knows it
    click <window> <x> <y> <clicks>
                            one click (or two: a double click) at a point of the window's
                            client area, then "sync <window>"
    wm                      the window manager has handled every request sent before

A program answers a _NET_WM_PING on its own event loop, after every X event that reached
it before the ping. One answer only says that the loop has read those events; the widgets
get them right after, in the same pass, and what they post (a repaint, a zero timer) runs
on the next pass. So each window is pinged in rounds, each round sent after the last
answer: after the second answer the input has reached the widgets, after the third their
follow-ups have run and been drawn (the program's drawing requests reach the server
before its answer).

Without windows, sync takes every viewable window that takes pings, but those of stopped
processes (a test may stop a program on purpose; it cannot answer). A window that is
destroyed while waiting (its program ended, or the input closed it) counts as answered.

The window manager answers a _NET_REQUEST_FRAME_EXTENTS for a window of ours after every
request that reached it before.
"""
import select
import sys
import time

from Xlib import X, display, error
from Xlib.ext import xtest
from Xlib.protocol import event

ROUNDS = 3
TIMEOUT = 20.0
# Two presses at one spot within the double-click interval (Qt's is 400 ms) are a double
# click: a click at the spot of the last one waits until that one is this long past.
DOUBLE_CLICK_S = 0.5
SAME_SPOT_PX = 8
# The pause between the two clicks of a double click, kept by the server itself.
DOUBLE_CLICK_GAP_MS = 80


class Failure(Exception):
    pass


class Session:
    def __init__(self):
        self.d = display.Display()
        self.root = self.d.screen().root
        self.atoms = {}
        # Programs send their answer to the root window for those that watch its structure
        # (Qt) or its substructure (as window managers expect it).
        self.root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
        self.serial = int(time.time()) & 0x7FFFFFF
        self.last_press = None  # (monotonic time, x, y) on the screen

    def atom(self, name):
        if name not in self.atoms:
            self.atoms[name] = self.d.intern_atom(name)
        return self.atoms[name]

    def window(self, text):
        try:
            return self.d.create_resource_object("window", int(text, 0))
        except ValueError:
            raise Failure(f"not a window id: {text!r}")

    def wait_events(self, until, deadline):
        """Reads events until until(e) holds for one; False at the deadline."""
        while True:
            while self.d.pending_events():
                if until(self.d.next_event()):
                    return True
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            select.select([self.d.fileno()], [], [], min(left, 0.1))

    def drain(self):
        while self.d.pending_events():
            self.d.next_event()

    # ---------------------------------------------------------------- pings
    def takes_pings(self, w):
        try:
            if w.get_attributes().map_state != X.IsViewable:
                return False
            prop = w.get_full_property(self.atom("WM_PROTOCOLS"), X.AnyPropertyType)
            if prop is None or self.atom("_NET_WM_PING") not in prop.value:
                return False
            pid = w.get_full_property(self.atom("_NET_WM_PID"), X.AnyPropertyType)
            return not (pid is not None and len(pid.value) and stopped(pid.value[0]))
        except error.XError:
            return False

    def all_windows(self):
        found = []

        def walk(w, depth):
            try:
                children = w.query_tree().children
            except error.XError:
                return
            for c in children:
                if self.takes_pings(c):
                    found.append(c)
                elif depth < 3:  # a window manager's frames hold the clients
                    walk(c, depth + 1)

        walk(self.root, 0)
        return found

    def sync(self, windows):
        protocols, net_ping = self.atom("WM_PROTOCOLS"), self.atom("_NET_WM_PING")
        gone, bad = set(), []

        def on_error(err, request):
            rid = getattr(err, "resource_id", None)
            bad.append(getattr(rid, "id", rid))
            return True  # handled: no report on stderr

        self.drain()
        for w in windows:
            w.change_attributes(event_mask=X.StructureNotifyMask, onerror=on_error)
        self.d.sync()
        gone.update(bad)
        deadline = time.monotonic() + TIMEOUT
        for _ in range(ROUNDS):
            waiting = {}
            bad.clear()
            for w in windows:
                if w.id in gone:
                    continue
                self.serial += 1
                waiting[self.serial] = w.id
                data = (32, [net_ping, self.serial, w.id, 0, 0])
                w.send_event(event.ClientMessage(window=w, client_type=protocols, data=data), event_mask=0,
                             onerror=on_error)
            self.d.sync()
            for wid in bad:
                gone.add(wid)
                waiting = {s: v for s, v in waiting.items() if v != wid}

            def answered(e):
                if e.type == X.DestroyNotify:
                    gone.add(e.window.id)
                    for s in [s for s, v in waiting.items() if v == e.window.id]:
                        del waiting[s]
                elif e.type == X.ClientMessage and e.client_type == protocols and e.window.id == self.root.id:
                    values = e.data[1]
                    if values[0] == net_ping:
                        waiting.pop(values[1], None)
                return not waiting

            if waiting and not self.wait_events(answered, deadline):
                names = ", ".join(hex(v) for v in sorted(set(waiting.values())))
                raise Failure(f"no answer to a ping from window {names} within {TIMEOUT:g} s")

    def focus_window(self):
        return self.d.get_input_focus().focus

    def focused(self, w):
        deadline = time.monotonic() + TIMEOUT
        while True:
            f = self.focus_window()
            if not isinstance(f, int) and f.id == w.id:
                break
            if time.monotonic() > deadline:
                raise Failure(f"window {w.id:#x} did not get the keyboard focus within {TIMEOUT:g} s")
            time.sleep(0.05)
        self.sync([w])

    def sync_focus(self):
        f = self.focus_window()
        if isinstance(f, int) or f.id == self.root.id:
            raise Failure("no window has the keyboard focus")
        self.sync([f])

    # ---------------------------------------------------------------- input
    def click(self, w, x, y, clicks):
        try:
            at = self.root.translate_coords(w, x, y)
        except error.XError:
            raise Failure(f"window {w.id:#x} is gone")
        if self.last_press is not None:
            when, lx, ly = self.last_press
            if abs(at.x - lx) <= SAME_SPOT_PX and abs(at.y - ly) <= SAME_SPOT_PX:
                # Not a wait for the program: the interval is the rule that tells two
                # clicks from a double click.
                left = when + DOUBLE_CLICK_S - time.monotonic()
                if left > 0:
                    time.sleep(left)
        xtest.fake_input(self.d, X.MotionNotify, x=at.x, y=at.y)
        for i in range(clicks):
            xtest.fake_input(self.d, X.ButtonPress, 1, time=DOUBLE_CLICK_GAP_MS if i else X.CurrentTime)
            xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()
        self.sync([w])
        self.last_press = (time.monotonic(), at.x, at.y)

    # ---------------------------------------------------------------- window manager
    def wm(self):
        extents = self.atom("_NET_FRAME_EXTENTS")
        request = self.atom("_NET_REQUEST_FRAME_EXTENTS")
        supported = self.root.get_full_property(self.atom("_NET_SUPPORTED"), X.AnyPropertyType)
        if supported is None or request not in supported.value:
            raise Failure("the window manager does not answer _NET_REQUEST_FRAME_EXTENTS")
        w = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
        msg = event.ClientMessage(window=w, client_type=request, data=(32, [0, 0, 0, 0, 0]))
        self.root.send_event(msg, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.flush()
        ok = self.wait_events(lambda e: e.type == X.PropertyNotify and e.window.id == w.id and e.atom == extents,
                              time.monotonic() + TIMEOUT)
        w.destroy()
        self.d.sync()
        if not ok:
            raise Failure(f"the window manager did not answer within {TIMEOUT:g} s")

    # ---------------------------------------------------------------- requests
    def handle(self, words):
        if not words:
            raise Failure("empty request")
        cmd, args = words[0], words[1:]
        if cmd == "sync":
            self.sync([self.window(a) for a in args] if args else self.all_windows())
        elif cmd == "sync-focus" and not args:
            self.sync_focus()
        elif cmd == "focused" and len(args) == 1:
            self.focused(self.window(args[0]))
        elif cmd == "click" and len(args) == 4:
            self.click(self.window(args[0]), int(args[1]), int(args[2]), int(args[3]))
        elif cmd == "wm" and not args:
            self.wm()
        else:
            raise Failure(f"unknown request: {' '.join(words)}")


def stopped(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            # The state follows the command name, which is in parentheses.
            return f.read().rsplit(")", 1)[1].split()[0] in ("T", "t")
    except (OSError, IndexError):
        return False


def main():
    session = Session()
    if sys.argv[1:2] == ["--serve"]:
        for line in sys.stdin:
            try:
                session.handle(line.split())
                reply = "ok"
            except Failure as e:
                reply = f"error {e}"
            except error.XError as e:
                reply = f"error X: {e}"
            print(reply, flush=True)
        return
    try:
        session.handle(["sync"] + sys.argv[1:])
    except Failure as e:
        sys.exit(f"xsync: {e}")


if __name__ == "__main__":
    main()
