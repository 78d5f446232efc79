#!/usr/bin/python3
# Drops a file on a window the way a file manager does it: the X drag-and-drop
# protocol (XDND 5), offering the file as text/uri-list. xdotool moves the pointer
# but cannot drag files, so the end-to-end runs use this.
#   xdnd_drop.py <window id> <x> <y> <file>     (x, y: pixels inside the window)
import sys
import time
import urllib.parse
from Xlib import X, display
from Xlib.protocol import event


def main():
    target_id, x, y, path = int(sys.argv[1], 0), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    d = display.Display()
    root = d.screen().root
    atom = d.intern_atom
    uri_list = atom("text/uri-list")
    copy = atom("XdndActionCopy")
    selection = atom("XdndSelection")
    payload = ("file://" + urllib.parse.quote(path) + "\r\n").encode()

    target = d.create_resource_object("window", target_id)
    # The window that takes drops is the top-level one marked XdndAware.
    while target.get_full_property(atom("XdndAware"), X.AnyPropertyType) is None:
        parent = target.query_tree().parent
        if parent is None or parent.id == root.id:
            sys.exit("xdnd_drop: the window takes no drops")
        target = parent
    origin = target.translate_coords(root, 0, 0)
    inner = d.create_resource_object("window", target_id).translate_coords(target, 0, 0)
    root_x, root_y = -origin.x + x - inner.x, -origin.y + y - inner.y

    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
    source.set_selection_owner(selection, X.CurrentTime)

    def send(kind, data):
        msg = event.ClientMessage(window=target, client_type=atom(kind), data=(32, data))
        target.send_event(msg, event_mask=0)
        d.flush()

    def wait_for(kind, seconds=10):
        wanted = atom(kind)
        end = time.time() + seconds
        while time.time() < end:
            while d.pending_events():
                e = d.next_event()
                if e.type == X.SelectionRequest:
                    answer(e)
                elif e.type == X.ClientMessage and e.client_type == wanted:
                    return e
            time.sleep(0.02)
        sys.exit("xdnd_drop: no %s from the window" % kind)

    def answer(req):
        prop = req.property or req.target
        if req.target == uri_list:
            req.requestor.change_property(prop, uri_list, 8, payload)
        else:
            prop = X.NONE
        req.requestor.send_event(event.SelectionNotify(time=req.time, requestor=req.requestor, selection=req.selection,
                                                       target=req.target, property=prop), event_mask=0)
        d.flush()

    root.warp_pointer(root_x, root_y)
    send("XdndEnter", [source.id, 5 << 24, uri_list, 0, 0])
    send("XdndPosition", [source.id, 0, (root_x << 16) | root_y, X.CurrentTime, copy])
    status = wait_for("XdndStatus")
    if not status.data[1][1] & 1:
        send("XdndLeave", [source.id, 0, 0, 0, 0])
        sys.exit("xdnd_drop: the window refused the file")
    send("XdndDrop", [source.id, 0, X.CurrentTime, 0, 0])
    wait_for("XdndFinished")


if __name__ == "__main__":
    main()
