#!/usr/bin/python3
"""Types text into the window that has the keyboard focus, through XTEST.

    type_text.py <text> [delay in seconds between keys, default 0.04]

A character the keyboard map lacks (kana, kanji) is bound to a free keycode before the
first key is sent, and stays bound. xdotool binds a spare keycode per character and takes
it back after the key; a busy client that reads the map only after that sees an unbound
key, and the character is lost.
"""
import sys
import time

from Xlib import X, XK, display
from Xlib.ext import xtest


def keysym_of(char):
    code = ord(char)
    # Latin-1 keysyms are the code points themselves; all others use the Unicode range.
    return code if 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF else 0x01000000 | code


def main():
    text = sys.argv[1]
    delay = float(sys.argv[2]) if len(sys.argv) > 2 else 0.04
    d = display.Display()
    first = d.display.info.min_keycode
    rows = d.get_keyboard_mapping(first, d.display.info.max_keycode - first + 1)

    def find(keysym):
        for i, row in enumerate(rows):
            for level in (0, 1):
                if level < len(row) and row[level] == keysym:
                    return first + i, level == 1
        return None

    keys = {}
    free = [first + i for i, row in enumerate(rows) if not any(row)]
    for char in dict.fromkeys(text):
        keysym = keysym_of(char)
        found = find(keysym)
        if found is None:
            if not free:
                sys.exit(f"type_text: no free keycode left for {char!r}")
            keycode = free.pop(0)
            # Both levels alike, so that a held Shift changes nothing.
            d.change_keyboard_mapping(keycode, [[keysym, keysym]])
            found = (keycode, False)
        keys[char] = found
    d.sync()

    shift = d.keysym_to_keycode(XK.XK_Shift_L)
    for char in text:
        keycode, shifted = keys[char]
        if shifted:
            xtest.fake_input(d, X.KeyPress, shift)
        xtest.fake_input(d, X.KeyPress, keycode)
        xtest.fake_input(d, X.KeyRelease, keycode)
        if shifted:
            xtest.fake_input(d, X.KeyRelease, shift)
        d.sync()
        time.sleep(delay)


if __name__ == "__main__":
    main()
