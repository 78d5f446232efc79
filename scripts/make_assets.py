#!/usr/bin/env python3
"""Makes every asset of the program from nothing but this script.

Sounds (WAV, MIDI), sample question data files (CP932, CR LF), the pictures that
picture questions name, and the icons and pictures of the screens. Run it from
anywhere; it writes into assets/ beside this script's folder. The output is the
same on every run, so the committed files can be checked by running it again.

Pure Python 3 standard library, except that GIF and JPEG files are converted from
PNG with ImageMagick's `convert`.
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets"))
SOUND_DIR = os.path.join(ROOT, "サウンド")
DATA_DIR = os.path.join(ROOT, "data")
PIC_DIR = os.path.join(ROOT, "tqpic")
ICON_DIR = os.path.join(ROOT, "icon")

# ---------------------------------------------------------------------------
# Sounds
# ---------------------------------------------------------------------------

RATE = 22050


def write_wav(path, samples):
    frames = bytearray()
    for s in samples:
        v = max(-1.0, min(1.0, s))
        frames += struct.pack("<h", int(round(v * 32000)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def chime_tone(freq, length, delay, total):
    """A struck bell: a few inharmonic partials, fast attack, exponential decay."""
    out = [0.0] * total
    partials = ((1.0, 1.0), (2.0, 0.35), (3.01, 0.12), (4.2, 0.05))
    start = int(delay * RATE)
    n = int(length * RATE)
    for i in range(n):
        if start + i >= total:
            break
        t = i / RATE
        attack = min(1.0, t / 0.004)
        env = attack * math.exp(-t * 6.5)
        v = 0.0
        for mult, amp in partials:
            v += amp * math.sin(2 * math.pi * freq * mult * t) * math.exp(-t * 3.0 * mult)
        out[start + i] += 0.45 * env * v
    return out


def make_pinpon(path):
    # "Pin-pon": a high tone then a major third below, like a quiz show's right answer.
    total = int(0.75 * RATE)
    a = chime_tone(1318.51, 0.40, 0.0, total)   # E6
    b = chime_tone(1046.50, 0.55, 0.18, total)  # C6
    samples = [x + y for x, y in zip(a, b)]
    fade = int(0.03 * RATE)
    for i in range(fade):
        samples[total - 1 - i] *= i / fade
    write_wav(path, samples)


def make_pass(path):
    # A low, slightly detuned square buzz: unmistakably "wrong", but short.
    total = int(0.45 * RATE)
    samples = []
    for i in range(total):
        t = i / RATE
        v = 0.0
        for f in (110.0, 116.5):
            phase = (f * t) % 1.0
            v += 1.0 if phase < 0.5 else -1.0
        v *= 0.16
        env = min(1.0, t / 0.01) * min(1.0, (total - i) / (0.06 * RATE))
        samples.append(v * env)
    write_wav(path, samples)


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def midi_track(events, end):
    """events: (absolute tick, order, bytes); order keeps note-offs before note-ons."""
    data = bytearray()
    now = 0
    for tick, _, msg in sorted(events, key=lambda e: (e[0], e[1])):
        data += vlq(tick - now) + msg
        now = tick
    data += vlq(max(0, end - now)) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def pitch(name):
    """"C5" -> 72, "F#4" -> 66."""
    step = NOTE[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        step += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        step -= 1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + step


def make_coffee(path):
    """An original, cheerful tune in C major: 16 bars and a closing bar."""
    ppq = 480
    eighth = ppq // 2
    bar = 8 * eighth
    bpm = 140

    # Melody in (note, eighths); "R" is a rest. Each bar sums to 8 eighths.
    melody = [
        # A
        [("E5", 2), ("G5", 1), ("E5", 1), ("C5", 2), ("D5", 1), ("E5", 1)],
        [("C5", 2), ("A4", 1), ("C5", 1), ("E5", 4)],
        [("F5", 2), ("A5", 1), ("F5", 1), ("C5", 2), ("D5", 1), ("F5", 1)],
        [("G5", 3), ("F5", 1), ("E5", 2), ("D5", 2)],
        [("E5", 2), ("G5", 1), ("E5", 1), ("C6", 2), ("B5", 1), ("A5", 1)],
        [("G5", 2), ("E5", 1), ("A5", 1), ("E5", 4)],
        [("F5", 1), ("E5", 1), ("D5", 1), ("F5", 1), ("B4", 2), ("D5", 2)],
        [("C5", 6), ("R", 2)],
        # B
        [("A5", 1), ("A5", 1), ("G5", 1), ("F5", 1), ("A5", 2), ("C6", 2)],
        [("B5", 1), ("B5", 1), ("A5", 1), ("G5", 1), ("D5", 4)],
        [("G5", 1), ("G5", 1), ("F5", 1), ("E5", 1), ("B5", 2), ("G5", 2)],
        [("A5", 3), ("G5", 1), ("E5", 4)],
        [("F5", 1), ("E5", 1), ("F5", 1), ("A5", 1), ("D6", 2), ("C6", 2)],
        [("B5", 2), ("A5", 1), ("B5", 1), ("G5", 4)],
        [("C6", 1), ("B5", 1), ("A5", 1), ("G5", 1), ("E5", 2), ("G5", 1), ("C6", 1)],
        [("D6", 2), ("B5", 1), ("G5", 1), ("F5", 2), ("D5", 2)],
        # closing
        [("C6", 6), ("R", 2)],
    ]
    # Chords, one or two per bar: (root for the bass, chord tones for the keys).
    chords = [
        [("C3", ["E4", "G4", "C5"])],
        [("A2", ["E4", "A4", "C5"])],
        [("F2", ["F4", "A4", "C5"])],
        [("G2", ["D4", "G4", "B4"])],
        [("C3", ["E4", "G4", "C5"])],
        [("A2", ["E4", "A4", "C5"])],
        [("D3", ["D4", "F4", "A4"]), ("G2", ["D4", "G4", "B4"])],
        [("C3", ["E4", "G4", "C5"])],
        [("F2", ["F4", "A4", "C5"])],
        [("G2", ["D4", "G4", "B4"])],
        [("E2", ["E4", "G4", "B4"])],
        [("A2", ["E4", "A4", "C5"])],
        [("D3", ["D4", "F4", "A4"])],
        [("G2", ["D4", "G4", "B4"])],
        [("C3", ["E4", "G4", "C5"])],
        [("G2", ["D4", "F4", "B4"])],
        [("C3", ["E4", "G4", "C5"])],
    ]
    assert len(melody) == len(chords)
    for b in melody:
        assert sum(d for _, d in b) == 8, b

    def on(ch, note, vel):
        return bytes([0x90 | ch, note, vel])

    def off(ch, note):
        return bytes([0x80 | ch, note, 0])

    def prog(ch, p):
        return bytes([0xC0 | ch, p])

    def ctl(ch, c, v):
        return bytes([0xB0 | ch, c, v])

    def name(text):
        raw = text.encode("ascii")
        return b"\xff\x03" + vlq(len(raw)) + raw

    last = len(melody) - 1
    conductor = [
        (0, 0, name("Coffee")),
        (0, 1, b"\xff\x51\x03" + struct.pack(">I", 60_000_000 // bpm)[1:]),
        (0, 2, b"\xff\x58\x04\x04\x02\x18\x08"),
    ]

    lead = [(0, 0, name("Melody")), (0, 1, prog(0, 73)), (0, 2, ctl(0, 7, 110)), (0, 3, ctl(0, 10, 64))]
    t = 0
    for b in melody:
        for note, d in b:
            if note != "R":
                n = pitch(note)
                length = d * eighth
                lead.append((t, 5, on(0, n, 100 if d >= 2 else 88)))
                lead.append((t + length - 30, 4, off(0, n)))
            t += d * eighth

    keys = [(0, 0, name("Keys")), (0, 1, prog(1, 4)), (0, 2, ctl(1, 7, 80)), (0, 3, ctl(1, 10, 44))]
    bass = [(0, 0, name("Bass")), (0, 1, prog(2, 33)), (0, 2, ctl(2, 7, 105)), (0, 3, ctl(2, 10, 64))]
    for i, per_bar in enumerate(chords):
        start = i * bar
        span = bar // len(per_bar)
        for j, (root, tones) in enumerate(per_bar):
            s = start + j * span
            r = pitch(root)
            if i == last:
                # Closing: one long chord and a low root.
                for tone in tones:
                    keys.append((s, 5, on(1, pitch(tone), 70)))
                    keys.append((s + 6 * eighth, 4, off(1, pitch(tone))))
                bass.append((s, 5, on(2, r, 100)))
                bass.append((s + 6 * eighth, 4, off(2, r)))
                continue
            # Keys: off-beat stabs, a light swing of the café.
            for k in range(span // (2 * eighth)):
                beat = s + k * 2 * eighth + eighth
                for tone in tones:
                    keys.append((beat, 5, on(1, pitch(tone), 62)))
                    keys.append((beat + eighth - 40, 4, off(1, pitch(tone))))
            # Bass: root and fifth, walking up an octave on the last beat of a full bar.
            pattern = [r, r + 7, r + 12, r + 7] if span == bar else [r, r + 7]
            for k, n in enumerate(pattern):
                beat = s + k * 2 * eighth
                bass.append((beat, 5, on(2, n, 96 if k == 0 else 84)))
                bass.append((beat + 2 * eighth - 40, 4, off(2, n)))

    kick, snare, hat, crash = 36, 38, 42, 49
    drums = [(0, 0, name("Drums")), (0, 2, ctl(9, 7, 100))]
    for i in range(len(melody)):
        start = i * bar
        hits = []
        if i == last:
            hits = [(0, crash, 100), (0, kick, 110)]
        else:
            for k in range(8):
                hits.append((k * eighth, hat, 70 if k % 2 == 0 else 50))
            hits += [(0, kick, 105), (4 * eighth, kick, 100), (2 * eighth, snare, 90), (6 * eighth, snare, 92)]
            if i in (0, 8):
                hits.append((0, crash, 90))
            if i in (7, 15):
                hits += [(7 * eighth, snare, 70), (5 * eighth, kick, 80)]
        for off_t, n, v in hits:
            drums.append((start + off_t, 5, on(9, n, v)))
            drums.append((start + off_t + eighth // 2, 4, off(9, n)))

    end = len(melody) * bar
    tracks = [conductor, lead, keys, bass, drums]
    chunks = b"".join(midi_track(tr, end) for tr in tracks)
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), ppq)
    with open(path, "wb") as f:
        f.write(header + chunks)
    seconds = len(melody) * 4 * 60 / bpm
    assert 15 <= seconds <= 40, seconds
    return seconds


# ---------------------------------------------------------------------------
# Pictures: signed-distance shapes painted with anti-aliasing
# ---------------------------------------------------------------------------


class Canvas:
    def __init__(self, w, h, colour=(255, 255, 255, 255)):
        self.w, self.h = w, h
        r, g, b, a = colour
        self.px = [[r / 255, g / 255, b / 255, a / 255] for _ in range(w * h)]

    def paint(self, sdf, colour, box=None):
        """Paints where sdf(x, y) < 0 (in pixels), anti-aliased over one pixel.
        colour is an (r, g, b[, a]) tuple or a function of (x, y) giving one."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0) - 2), max(0, int(y0) - 2)
        x1, y1 = min(self.w, int(math.ceil(x1)) + 2), min(self.h, int(math.ceil(y1)) + 2)
        for y in range(y0, y1):
            for x in range(x0, x1):
                cx, cy = x + 0.5, y + 0.5
                cover = 0.5 - sdf(cx, cy)
                if cover <= 0:
                    continue
                cover = min(1.0, cover)
                c = colour(cx, cy) if callable(colour) else colour
                a = (c[3] / 255 if len(c) > 3 else 1.0) * cover
                p = self.px[y * self.w + x]
                out_a = a + p[3] * (1 - a)
                if out_a <= 0:
                    continue
                for k in range(3):
                    p[k] = (c[k] / 255 * a + p[k] * p[3] * (1 - a)) / out_a
                p[3] = out_a

    def rect(self, x0, y0, x1, y1, colour):
        self.paint(box_sdf(x0, y0, x1, y1), colour, (x0, y0, x1, y1))

    def rgba_rows(self):
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                p = self.px[y * self.w + x]
                row += bytes(int(round(max(0.0, min(1.0, v)) * 255)) for v in p)
            yield bytes(row)


def box_sdf(x0, y0, x1, y1, radius=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return f


def circle_sdf(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse_sdf(cx, cy, rx, ry):
    m = min(rx, ry)
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * m


def polygon_sdf(points):
    pts = list(points)
    n = len(pts)

    def f(x, y):
        best = float("inf")
        inside = False
        for i in range(n):
            ax, ay = pts[i]
            bx, by = pts[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            ll = ex * ex + ey * ey
            t = 0.0 if ll == 0 else max(0.0, min(1.0, (wx * ex + wy * ey) / ll))
            dx, dy = wx - ex * t, wy - ey * t
            best = min(best, dx * dx + dy * dy)
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        d = math.sqrt(best)
        return -d if inside else d

    return f


def segment_sdf(ax, ay, bx, by, r):
    def f(x, y):
        ex, ey = bx - ax, by - ay
        wx, wy = x - ax, y - ay
        ll = ex * ex + ey * ey
        t = max(0.0, min(1.0, (wx * ex + wy * ey) / ll)) if ll else 0.0
        return math.hypot(wx - ex * t, wy - ey * t) - r

    return f


def ring(sdf, width):
    """The outline of a shape, centred on its edge."""
    return lambda x, y: abs(sdf(x, y)) - width / 2


def union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def regular_polygon(cx, cy, r, n, rotation=-math.pi / 2):
    return [(cx + r * math.cos(rotation + 2 * math.pi * k / n), cy + r * math.sin(rotation + 2 * math.pi * k / n))
            for k in range(n)]


def star_points(cx, cy, r_out, r_in, n=5):
    pts = []
    for k in range(2 * n):
        r = r_out if k % 2 == 0 else r_in
        a = -math.pi / 2 + math.pi * k / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def heart_points(cx, cy, scale):
    pts = []
    for k in range(120):
        t = 2 * math.pi * k / 120
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((cx + x * scale, cy - y * scale))
    return pts


def png_bytes(canvas):
    raw = b"".join(b"\x00" + row for row in canvas.rgba_rows())

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def write_png(canvas, path):
    with open(path, "wb") as f:
        f.write(png_bytes(canvas))


def write_picture(canvas, path):
    ext = os.path.splitext(path)[1].lower()
    if ext == ".png":
        write_png(canvas, path)
        return
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.png")
        write_png(canvas, src)
        if ext == ".jpg":
            extra, target = ["-quality", "92"], path
        elif ext == ".bmp":
            # 8-bit palette keeps the files small; every BMP reader handles it.
            extra, target = ["-colors", "256", "-type", "Palette", "-compress", "None"], "BMP3:" + path
        else:
            extra, target = [], path
        subprocess.run(["convert", src, "-background", "white", "-flatten", "-strip", *extra, target], check=True)


# ---------------------------------------------------------------------------
# Figures for the picture drill (natural size matters: the file fits the picture)
# ---------------------------------------------------------------------------

OUTLINE = (40, 40, 60)


def figure(w, h, shape, fill):
    c = Canvas(w, h)
    c.paint(shape, fill)
    c.paint(ring(shape, 3.0), OUTLINE)
    return c


def make_figures():
    m = 10  # margin
    specs = []

    def add(file, answer, w, h, shape, fill):
        specs.append((file, answer, w, h, shape, fill))

    add("figure-circle.gif", "円", 120, 120, circle_sdf(60, 60, 60 - m), (230, 80, 80))
    add("figure-triangle.bmp", "三角形", 160, 140, polygon_sdf([(80, m), (160 - m, 140 - m), (m, 140 - m)]),
        (250, 190, 60))
    add("figure-square.jpg", "正方形", 110, 110, box_sdf(m, m, 110 - m, 110 - m), (80, 150, 230))
    add("figure-rectangle.gif", "長方形", 200, 110, box_sdf(m, m, 200 - m, 110 - m), (110, 200, 120))
    add("figure-star.gif", "星形", 170, 160, polygon_sdf(star_points(85, 86, 76, 31)), (255, 210, 40))
    add("figure-pentagon.bmp", "五角形", 150, 150, polygon_sdf(regular_polygon(75, 79, 66, 5)), (170, 110, 220))
    add("figure-hexagon.jpg", "六角形", 170, 150, polygon_sdf(regular_polygon(85, 75, 70, 6, 0.0)), (60, 190, 190))
    add("figure-octagon.bmp", "八角形", 150, 150, polygon_sdf(regular_polygon(75, 75, 66, 8, math.pi / 8)),
        (220, 70, 70))
    add("figure-heart.gif", "ハート形", 140, 130, polygon_sdf(heart_points(70, 62, 3.9)), (240, 90, 140))
    add("figure-diamond.jpg", "ひし形", 130, 170, polygon_sdf([(65, m), (130 - m, 85), (65, 170 - m), (m, 85)]),
        (240, 140, 60))
    add("figure-trapezoid.gif", "台形", 200, 120, polygon_sdf([(60, m), (140, m), (200 - m, 120 - m), (m, 120 - m)]),
        (140, 180, 90))
    add("figure-parallelogram.bmp", "平行四辺形", 220, 110,
        polygon_sdf([(60, m), (220 - m, m), (160, 110 - m), (m, 110 - m)]), (120, 160, 240))
    add("figure-ellipse.jpg", "楕円", 200, 120, ellipse_sdf(100, 60, 90, 50), (250, 150, 150))
    add("figure-semicircle.gif", "半円", 180, 100,
        lambda x, y: max(math.hypot(x - 90, y - 90) - 80, y - 90), (100, 200, 240))
    # Wider than the drill's question field, so that the screens widen for it.
    add("figure-arrow.bmp", "矢印", 320, 120,
        polygon_sdf([(m, 42), (220, 42), (220, m), (320 - m, 60), (220, 120 - m), (220, 78), (m, 78)]),
        (90, 170, 90))

    records = []
    for file, answer, w, h, shape, fill in specs:
        write_picture(figure(w, h, shape, fill), os.path.join(PIC_DIR, file))
        records.append(("%" + file, answer))
    return records


# ---------------------------------------------------------------------------
# Flags (drawn on a 3:2 field unless the flag itself is square; shown stretched)
# ---------------------------------------------------------------------------

RED = (188, 0, 45)
WHITE = (255, 255, 255)
BLUE = (0, 56, 147)


def stripes(w, h, colours, vertical, weights=None):
    c = Canvas(w, h)
    weights = weights or [1] * len(colours)
    total = sum(weights)
    pos = 0.0
    length = w if vertical else h
    for colour, weight in zip(colours, weights):
        a, b = pos, pos + length * weight / total
        if vertical:
            c.rect(a, 0, b, h, colour)
        else:
            c.rect(0, a, w, b, colour)
        pos = b
    return c


def nordic(w, h, field, cross, units_w, units_h, inner=None):
    """units_w: widths (hoist part, cross, fly part), units_h: (top, cross, bottom);
    inner: (colour, width in units) of a narrower cross inside the first one."""
    c = Canvas(w, h, field + (255,))
    uw, uh = w / sum(units_w), h / sum(units_h)
    x0, y0 = units_w[0] * uw, units_h[0] * uh
    c.rect(x0, 0, x0 + units_w[1] * uw, h, cross)
    c.rect(0, y0, w, y0 + units_h[1] * uh, cross)
    if inner:
        colour, units = inner
        off = (units_w[1] - units) / 2
        c.rect(x0 + off * uw, 0, x0 + (off + units) * uw, h, colour)
        c.rect(0, y0 + off * uh, w, y0 + (off + units) * uh, colour)
    return c


def make_flags():
    w, h = 180, 120
    flags = []

    def add(file, answer, canvas):
        flags.append((file, answer, canvas))

    japan = Canvas(w, h)
    japan.paint(circle_sdf(w / 2, h / 2, h * 3 / 10), RED)
    add("flag-japan.gif", "日本", japan)
    add("flag-france.bmp", "フランス", stripes(w, h, [BLUE, WHITE, (237, 41, 57)], True))
    add("flag-italy.jpg", "イタリア", stripes(w, h, [(0, 146, 70), WHITE, (206, 43, 55)], True))
    add("flag-germany.gif", "ドイツ", stripes(w, h, [(0, 0, 0), (221, 0, 0), (255, 206, 0)], False))
    add("flag-belgium.bmp", "ベルギー", stripes(w, h, [(0, 0, 0), (253, 218, 36), (239, 51, 64)], True))
    add("flag-netherlands.jpg", "オランダ", stripes(w, h, [(174, 28, 40), WHITE, (33, 70, 139)], False))
    add("flag-russia.gif", "ロシア", stripes(w, h, [WHITE, (0, 57, 166), (213, 43, 30)], False))
    add("flag-ireland.bmp", "アイルランド", stripes(w, h, [(22, 155, 98), WHITE, (255, 136, 62)], True))
    add("flag-austria.jpg", "オーストリア", stripes(w, h, [(237, 41, 57), WHITE, (237, 41, 57)], False))
    add("flag-hungary.gif", "ハンガリー", stripes(w, h, [(206, 41, 57), WHITE, (71, 112, 80)], False))
    add("flag-estonia.bmp", "エストニア", stripes(w, h, [(0, 114, 206), (0, 0, 0), WHITE], False))
    add("flag-ukraine.jpg", "ウクライナ", stripes(w, h, [(0, 87, 183), (255, 215, 0)], False))
    add("flag-poland.gif", "ポーランド", stripes(w, h, [WHITE, (220, 20, 60)], False))
    add("flag-thailand.bmp", "タイ",
        stripes(w, h, [(165, 25, 49), WHITE, (45, 42, 74), WHITE, (165, 25, 49)], False, [1, 1, 2, 1, 1]))
    add("flag-sweden.jpg", "スウェーデン", nordic(w, h, (0, 106, 167), (254, 204, 0), (5, 2, 9), (4, 2, 4)))
    add("flag-finland.gif", "フィンランド", nordic(w, h, WHITE, (0, 47, 108), (5, 3, 10), (4, 3, 4)))
    add("flag-denmark.bmp", "デンマーク", nordic(w, h, (200, 16, 46), WHITE, (12, 4, 21), (12, 4, 12)))
    add("flag-norway.jpg", "ノルウェー",
        nordic(w, h, (186, 12, 47), WHITE, (6, 4, 12), (6, 4, 6), inner=((0, 32, 91), 2)))
    swiss = Canvas(120, 120, (218, 41, 28, 255))
    u = 120 / 32
    swiss.rect(13 * u, 6 * u, 19 * u, 26 * u, WHITE)
    swiss.rect(6 * u, 13 * u, 26 * u, 19 * u, WHITE)
    add("flag-switzerland.gif", "スイス", swiss)
    bangladesh = Canvas(w, h, (0, 106, 78, 255))
    bangladesh.paint(circle_sdf(w * 0.45, h / 2, w / 5), (244, 42, 65))
    add("flag-bangladesh.bmp", "バングラデシュ", bangladesh)

    records = []
    for file, answer, canvas in flags:
        # A thin grey frame keeps white stripes visible on a white screen.
        canvas.paint(ring(box_sdf(0, 0, canvas.w, canvas.h), 2.0), (150, 150, 150))
        write_picture(canvas, os.path.join(PIC_DIR, file))
        records.append(("%" + file, answer))
    return records


# ---------------------------------------------------------------------------
# Icons and pictures of the screens
# ---------------------------------------------------------------------------


def letter_t(x, y, s):
    """A block "T" whose box is s wide and s tall at (x, y)."""
    bar = s * 0.22
    return union(box_sdf(x, y, x + s, y + bar, s * 0.03), box_sdf(x + s * 0.39, y, x + s * 0.61, y + s, s * 0.03))


def letter_q(x, y, s):
    cx, cy = x + s / 2, y + s / 2
    o = ellipse_sdf(cx, cy, s / 2, s / 2)
    bowl = lambda px, py: abs(o(px, py) + s * 0.11) - s * 0.11
    tail = segment_sdf(cx + s * 0.12, cy + s * 0.14, x + s * 0.98, y + s * 1.02, s * 0.1)
    return union(bowl, tail)


def make_icon(size):
    k = size / 256
    c = Canvas(size, size, (0, 0, 0, 0))
    top, bottom = (44, 62, 120), (22, 30, 70)
    c.paint(box_sdf(8 * k, 8 * k, 248 * k, 248 * k, 44 * k),
            lambda x, y: tuple(int(top[i] + (bottom[i] - top[i]) * y / size) for i in range(3)))
    # The "dojo": a red sun behind the card.
    c.paint(circle_sdf(188 * k, 70 * k, 46 * k), (214, 48, 49))
    # A flash card, slightly turned.
    ang = math.radians(-8)

    def turned(px, py):
        dx, dy = px - 124 * k, py - 140 * k
        return (124 * k + dx * math.cos(ang) - dy * math.sin(ang), 140 * k + dx * math.sin(ang) + dy * math.cos(ang))

    card = box_sdf(40 * k, 78 * k, 208 * k, 204 * k, 14 * k)
    shadow = box_sdf(46 * k, 86 * k, 214 * k, 212 * k, 14 * k)
    c.paint(lambda x, y: shadow(*turned(x, y)), (0, 0, 0, 90))
    c.paint(lambda x, y: card(*turned(x, y)), (253, 246, 227))
    t = letter_t(62 * k, 104 * k, 72 * k)
    q = letter_q(136 * k, 104 * k, 72 * k)
    c.paint(lambda x, y: t(*turned(x, y)), (160, 30, 40))
    c.paint(lambda x, y: q(*turned(x, y)), (160, 30, 40))
    # A green tick: the right answer.
    tick = union(segment_sdf(170 * k, 200 * k, 190 * k, 222 * k, 9 * k),
                 segment_sdf(190 * k, 222 * k, 232 * k, 170 * k, 9 * k))
    c.paint(lambda x, y: tick(x, y) - 5 * k, (255, 255, 255))
    c.paint(tick, (46, 160, 67))
    return c


# The pointer's hotspot is the pencil's point: pixel (1, 1).
POINTER_HOTSPOT = (1, 1)


def make_pointer():
    c = Canvas(32, 32, (0, 0, 0, 0))
    d = (1 / math.sqrt(2), 1 / math.sqrt(2))  # along the pencil, from the point
    n = (-d[1], d[0])
    tip = (1.2, 1.2)

    def at(along, across):
        return (tip[0] + d[0] * along + n[0] * across, tip[1] + d[1] * along + n[1] * across)

    half = 4.6
    wood = polygon_sdf([at(0, 0), at(11, -half), at(11, half)])
    lead = polygon_sdf([at(0, 0), at(4.5, -1.9), at(4.5, 1.9)])
    body = polygon_sdf([at(11, -half), at(32, -half), at(32, half), at(11, half)])
    band = polygon_sdf([at(32, -half), at(35, -half), at(35, half), at(32, half)])
    eraser = polygon_sdf([at(35, -half), at(40, -half), at(40, half), at(35, half)])
    whole = union(wood, body, band, eraser)
    c.paint(lambda x, y: whole(x, y) - 1.2, (20, 20, 20))
    c.paint(wood, (236, 200, 150))
    c.paint(body, (250, 200, 40))
    c.paint(polygon_sdf([at(11, -half), at(32, -half), at(32, -1.5), at(11, -1.5)]), (230, 160, 20))
    c.paint(band, (170, 170, 180))
    c.paint(eraser, (240, 130, 150))
    c.paint(lead, (40, 40, 40))
    return c


def make_about():
    w, h = 307, 120
    c = Canvas(w, h)
    a, b = (235, 244, 255), (255, 248, 232)
    c.paint(lambda x, y: -1.0, lambda x, y: tuple(int(a[i] + (b[i] - a[i]) * x / w) for i in range(3)))
    # Soft circles, like light through a window: low contrast so text stays readable.
    for cx, cy, r, col in ((40, 30, 46, (200, 225, 255, 70)), (270, 95, 60, (255, 220, 180, 70)),
                           (150, 120, 50, (210, 240, 220, 60)), (230, 20, 30, (255, 235, 200, 60)),
                           (95, 95, 24, (225, 215, 255, 60))):
        c.paint(circle_sdf(cx, cy, r), col)
    wave_line = lambda x, y: abs(y - (92 + 8 * math.sin(x / 30))) - 1.2
    c.paint(wave_line, (180, 200, 230, 110))
    return c


def make_placeholder():
    w, h = 263, 87
    c = Canvas(w, h, (240, 240, 240, 255))
    # Dashed frame.
    for x in range(4, w - 4, 10):
        c.rect(x, 3, min(x + 6, w - 4), 5, (160, 160, 160))
        c.rect(x, h - 5, min(x + 6, w - 4), h - 3, (160, 160, 160))
    for y in range(4, h - 4, 10):
        c.rect(3, y, 5, min(y + 6, h - 4), (160, 160, 160))
        c.rect(w - 5, y, w - 3, min(y + 6, h - 4), (160, 160, 160))
    # A picture glyph: frame, sun and mountains, in grey.
    fx0, fy0, fx1, fy1 = 101, 18, 162, 69
    c.paint(ring(box_sdf(fx0, fy0, fx1, fy1, 4), 3), (150, 150, 150))
    c.paint(circle_sdf(147, 31, 6), (170, 170, 170))
    c.paint(polygon_sdf([(106, 64), (124, 38), (138, 56), (146, 47), (157, 64)]), (170, 170, 170))
    # A diagonal bar: "no picture".
    c.paint(segment_sdf(96, 74, 167, 13, 2.2), (200, 90, 90))
    return c


# ---------------------------------------------------------------------------
# Question data files
# ---------------------------------------------------------------------------

HEADER = "[これは【ＴＱおぼえ道場】のデータ―ファイルです。]"

PREFECTURES = [
    ("北海道", "道庁", "札幌市"), ("青森県", "県庁", "青森市"), ("岩手県", "県庁", "盛岡市"),
    ("宮城県", "県庁", "仙台市"), ("秋田県", "県庁", "秋田市"), ("山形県", "県庁", "山形市"),
    ("福島県", "県庁", "福島市"), ("茨城県", "県庁", "水戸市"), ("栃木県", "県庁", "宇都宮市"),
    ("群馬県", "県庁", "前橋市"), ("埼玉県", "県庁", "さいたま市"), ("千葉県", "県庁", "千葉市"),
    ("東京都", "都庁", "新宿区"), ("神奈川県", "県庁", "横浜市"), ("新潟県", "県庁", "新潟市"),
    ("富山県", "県庁", "富山市"), ("石川県", "県庁", "金沢市"), ("福井県", "県庁", "福井市"),
    ("山梨県", "県庁", "甲府市"), ("長野県", "県庁", "長野市"), ("岐阜県", "県庁", "岐阜市"),
    ("静岡県", "県庁", "静岡市"), ("愛知県", "県庁", "名古屋市"), ("三重県", "県庁", "津市"),
    ("滋賀県", "県庁", "大津市"), ("京都府", "府庁", "京都市"), ("大阪府", "府庁", "大阪市"),
    ("兵庫県", "県庁", "神戸市"), ("奈良県", "県庁", "奈良市"), ("和歌山県", "県庁", "和歌山市"),
    ("鳥取県", "県庁", "鳥取市"), ("島根県", "県庁", "松江市"), ("岡山県", "県庁", "岡山市"),
    ("広島県", "県庁", "広島市"), ("山口県", "県庁", "山口市"), ("徳島県", "県庁", "徳島市"),
    ("香川県", "県庁", "高松市"), ("愛媛県", "県庁", "松山市"), ("高知県", "県庁", "高知市"),
    ("福岡県", "県庁", "福岡市"), ("佐賀県", "県庁", "佐賀市"), ("長崎県", "県庁", "長崎市"),
    ("熊本県", "県庁", "熊本市"), ("大分県", "県庁", "大分市"), ("宮崎県", "県庁", "宮崎市"),
    ("鹿児島県", "県庁", "鹿児島市"), ("沖縄県", "県庁", "那覇市"),
]

WORDS = [
    ("apple", "りんご"), ("book", "本"), ("cat", "ねこ"), ("dog", "犬"), ("water", "水"),
    ("house", "家"), ("school", "学校"), ("friend", "友だち"), ("family", "家族"), ("morning", "朝"),
    ("night", "夜"), ("today", "今日"), ("tomorrow", "明日"), ("yesterday", "昨日"), ("red", "赤"),
    ("blue", "青"), ("green", "緑"), ("white", "白"), ("black", "黒"), ("big", "大きい"),
    ("small", "小さい"), ("new", "新しい"), ("old", "古い"), ("happy", "幸せな"), ("beautiful", "美しい"),
    ("fast", "速い"), ("slow", "遅い"), ("hot", "暑い・熱い"), ("cold", "寒い・冷たい"), ("eat", "食べる"),
    ("drink", "飲む"), ("read", "読む"), ("write", "書く"), ("run", "走る"), ("walk", "歩く"),
    ("sleep", "眠る"), ("speak", "話す"), ("listen", "聞く"), ("see", "見る"), ("buy", "買う"),
    ("open", "開ける"), ("close", "閉める"), ("teacher", "先生"), ("student", "生徒・学生"), ("mother", "母"),
    ("father", "父"), ("city", "都市"), ("country", "国"), ("river", "川"), ("mountain", "山"),
    ("sea", "海"), ("flower", "花"), ("tree", "木"), ("bird", "鳥"), ("fish", "魚"),
    ("rain", "雨"), ("snow", "雪"), ("sun", "太陽"), ("moon", "月"), ("star", "星"),
]

ELEMENTS = [
    ("H", "水素"), ("He", "ヘリウム"), ("Li", "リチウム"), ("Be", "ベリリウム"), ("B", "ホウ素"),
    ("C", "炭素"), ("N", "窒素"), ("O", "酸素"), ("F", "フッ素"), ("Ne", "ネオン"),
    ("Na", "ナトリウム"), ("Mg", "マグネシウム"), ("Al", "アルミニウム"), ("Si", "ケイ素"), ("P", "リン"),
    ("S", "硫黄"), ("Cl", "塩素"), ("Ar", "アルゴン"), ("K", "カリウム"), ("Ca", "カルシウム"),
    ("Ti", "チタン"), ("Cr", "クロム"), ("Mn", "マンガン"), ("Fe", "鉄"), ("Co", "コバルト"),
    ("Ni", "ニッケル"), ("Cu", "銅"), ("Zn", "亜鉛"), ("Br", "臭素"), ("Kr", "クリプトン"),
    ("Ag", "銀"), ("Sn", "スズ"), ("I", "ヨウ素"), ("Xe", "キセノン"), ("Pt", "白金"),
    ("Au", "金"), ("Hg", "水銀"), ("Pb", "鉛"), ("Ra", "ラジウム"), ("U", "ウラン"),
]


def cp932(text):
    data = text.encode("cp932")
    assert data.decode("cp932") == text
    # The program reads with glibc iconv "CP932"; it must agree with Python's codec.
    if shutil.which("iconv"):
        back = subprocess.run(["iconv", "-f", "CP932", "-t", "UTF-8"], input=data, capture_output=True, check=True)
        assert back.stdout.decode("utf-8") == text, text
    return data


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write(b"".join(cp932(line) + b"\r\n" for line in lines))


def write_data(name, description, heights, records):
    assert len(records) > 3
    lines = [HEADER, "[" + description + "]", heights]
    for q, a in records:
        assert "*" not in q and "\r" not in q + a and "\n" not in q + a
        lines.append(q + "*" + a)
    write_lines(os.path.join(DATA_DIR, name), lines)


def heights_line(question, answer, flag):
    # Numbers carry a leading space where a plus sign would go.
    return "[ %d* %d] %d" % (question, answer, flag)


def main():
    if not shutil.which("convert"):
        sys.exit("ImageMagick's convert is needed for GIF and JPEG pictures")
    for d in (SOUND_DIR, DATA_DIR, PIC_DIR, ICON_DIR):
        os.makedirs(d, exist_ok=True)

    make_pinpon(os.path.join(SOUND_DIR, "PINPON.WAV"))
    make_pass(os.path.join(SOUND_DIR, "PASS.WAV"))
    seconds = make_coffee(os.path.join(SOUND_DIR, "Coffee.mid"))

    assert len(PREFECTURES) == 47
    write_data("都道府県と県庁所在地.tqd", "都道府県の名前から、県庁所在地（都庁・道庁・府庁の所在地）を答えます。",
               heights_line(1116, 372, 0),
               [("%sの%s所在地は？" % (p, office), city) for p, office, city in PREFECTURES])
    write_data("英単語の基本.tqd", "基本の英単語を見て、日本語の意味を答えます。", heights_line(1116, 372, 0), WORDS)
    write_data("元素記号.tqd", "元素記号を見て、元素の名前を答えます。", heights_line(1116, 372, 0), ELEMENTS)

    figures = make_figures()
    write_data("図形の名前.tqd", "図形を見て、その名前を答えます。", heights_line(2100, 372, 1), figures)
    flags = make_flags()
    write_data("国旗.tqd", "国旗を見て、国の名前を答えます。", heights_line(2676, 372, 0), flags)

    write_lines(os.path.join(PIC_DIR, "tqpic.txt"),
                ["このフォルダーは,問題に画像を用いる際に使用します。", "用いられる画像形式は,bmp,gif,jpgです。"])

    write_png(make_icon(256), os.path.join(ICON_DIR, "tqoboe.png"))
    write_png(make_icon(32), os.path.join(ICON_DIR, "tqoboe-32.png"))
    write_png(make_pointer(), os.path.join(ICON_DIR, "pointer.png"))
    write_png(make_about(), os.path.join(ICON_DIR, "about.png"))
    write_png(make_placeholder(), os.path.join(ICON_DIR, "placeholder.png"))

    print("Coffee.mid: %.1f s; %d figures, %d flags; pointer hotspot %s"
          % (seconds, len(figures), len(flags), POINTER_HOTSPOT))


if __name__ == "__main__":
    main()
