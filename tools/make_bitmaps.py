#!/usr/bin/python3
"""Draws the reader's pictures and writes them as Windows BMP files.

    /usr/bin/python3 tools/make_bitmaps.py

Writes into reader/resources/bitmaps/ (the eight 8-bit pictures of the main
menu and of the lists) and reader/resources/pictures/ (the banner and the
pictures of the titles form and the full-text view). Standard library only;
every run produces the same bytes.

Shapes are drawn from signed distance functions, so their edges get one pixel
of anti-aliasing for free; letters come from a small pixel font and stay
crisp. The 8-bit pictures get a palette of their own colours (reduced by a
median cut when there are more than 256).
"""

import math
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
BITMAPS_DIR = ROOT / "reader" / "resources" / "bitmaps"
PICTURES_DIR = ROOT / "reader" / "resources" / "pictures"


# ---------------------------------------------------------------------------
# Colours and paints

def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def mix(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def vertical(top, bottom, y0, y1):
    """A paint running from colour top at y0 to colour bottom at y1."""
    return lambda x, y: mix(top, bottom, clamp01((y - y0) / (y1 - y0)))


def radial(inner, outer, cx, cy, r):
    """A paint running from colour inner at (cx, cy) to colour outer at distance r."""
    return lambda x, y: mix(inner, outer, clamp01(math.hypot(x - cx, y - cy) / r))


WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
FACE = (212, 208, 200)          # button face grey
FACE_LIGHT = (236, 234, 230)
FACE_SHADOW = (128, 126, 122)
FACE_DARK = (64, 64, 64)
WINDOW_GREY = (239, 239, 239)   # what the forms behind the arrows are painted with
PANEL = (255, 240, 225)         # main menu panel

RED_LIGHT = (255, 118, 100)
RED_DEEP = (168, 16, 14)
RED_EDGE = (110, 8, 8)

ORANGE_LIGHT = (255, 172, 64)
ORANGE = (255, 128, 0)
ORANGE_DEEP = (232, 100, 0)
ORANGE_EDGE = (184, 74, 0)

NAVY_LIGHT = (52, 88, 168)
NAVY = (22, 40, 110)
NAVY_DEEP = (12, 24, 72)
NAVY_EDGE = (6, 12, 44)

GREEN_LIGHT = (132, 218, 104)
GREEN_DEEP = (28, 120, 30)
GREEN_EDGE = (16, 80, 20)

BLUE_LIGHT = (92, 150, 240)
BLUE_DEEP = (22, 62, 160)


# ---------------------------------------------------------------------------
# Signed distances: negative inside, positive outside, in pixels

def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_box(x0, y0, x1, y1, r=0.0):
    """Rectangle from (x0, y0) to (x1, y1) with corners rounded by r."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hw, hh = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def f(x, y):
        qx = abs(x - cx) - hw
        qy = abs(y - cy) - hh
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r
    return f


def _segment_distance(x, y, ax, ay, bx, by):
    ex, ey = bx - ax, by - ay
    wx, wy = x - ax, y - ay
    length2 = ex * ex + ey * ey
    t = clamp01((wx * ex + wy * ey) / length2) if length2 else 0.0
    return math.hypot(wx - ex * t, wy - ey * t)


def sd_stroke(points, half_width):
    """A line through points with round ends and joints."""
    segments = list(zip(points, points[1:])) or [(points[0], points[0])]

    def f(x, y):
        return min(_segment_distance(x, y, a[0], a[1], b[0], b[1]) for a, b in segments) - half_width
    return f


def arc_points(cx, cy, r, start_deg, end_deg, step_deg=4.0):
    """Points along a circle, angles in screen terms (0 = right, 90 = down)."""
    count = max(2, int(abs(end_deg - start_deg) / step_deg) + 1)
    pts = []
    for i in range(count):
        a = math.radians(start_deg + (end_deg - start_deg) * i / (count - 1))
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def sd_polygon(points):
    n = len(points)

    def f(x, y):
        d = (x - points[0][0]) ** 2 + (y - points[0][1]) ** 2
        sign = 1.0
        j = n - 1
        for i in range(n):
            vix, viy = points[i]
            vjx, vjy = points[j]
            ex, ey = vjx - vix, vjy - viy
            wx, wy = x - vix, y - viy
            t = clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey))
            bx, by = wx - ex * t, wy - ey * t
            d = min(d, bx * bx + by * by)
            below = y >= viy
            above = y < vjy
            left = ex * wy > ey * wx
            if (below and above and left) or (not below and not above and not left):
                sign = -sign
            j = i
        return sign * math.sqrt(d)
    return f


def grow(f, r):
    """The shape f made r pixels larger (rounding its corners)."""
    return lambda x, y: f(x, y) - r


def moved(f, dx, dy):
    return lambda x, y: f(x - dx, y - dy)


def union(*fs):
    return lambda x, y: min(g(x, y) for g in fs)


# ---------------------------------------------------------------------------
# Tiny pixel fonts (only the glyphs used)

FONT_5X7 = {
    "R": ["####.",
          "#...#",
          "#...#",
          "####.",
          "#.#..",
          "#..#.",
          "#...#"],
    "S": [".####",
          "#....",
          "#....",
          ".###.",
          "....#",
          "....#",
          "####."],
}

FONT_3X5 = {
    "R": ["##.",
          "#.#",
          "##.",
          "#.#",
          "#.#"],
    "S": [".##",
          "#..",
          ".#.",
          "..#",
          "##."],
}

# Bold face of the banner's title: two-pixel stems, x-height 7, cap height 10.
FONT_TITLE = {
    "Q": [".######.",
          "##....##",
          "##....##",
          "##....##",
          "##....##",
          "##....##",
          "##.##.##",
          "##..###.",
          ".######.",
          "......##"],
    "u": ["##...##",
          "##...##",
          "##...##",
          "##...##",
          "##...##",
          "##..###",
          ".###.##"],
    "o": [".#####.",
          "##...##",
          "##...##",
          "##...##",
          "##...##",
          "##...##",
          ".#####."],
    "r": ["##.###.",
          "####.##",
          "##.....",
          "##.....",
          "##.....",
          "##.....",
          "##....."],
    "v": ["##...##",
          "##...##",
          "##...##",
          ".##.##.",
          ".##.##.",
          "..###..",
          "...#..."],
    "a": [".#####.",
          ".....##",
          ".######",
          "##...##",
          "##...##",
          "##..###",
          ".###.##"],
}

TITLE_CAP_HEIGHT = 9  # rows of "Q" above the baseline; its last row is the tail


def text_width(font, text, gap):
    return sum(len(font[ch][0]) for ch in text) + gap * (len(text) - 1)


# ---------------------------------------------------------------------------
# Canvas

class Canvas:
    """RGB pixels, rows top to bottom.

    yscale maps pixel rows to drawing units: a picture that is shown squeezed
    to yscale of its height is drawn in the shown proportions, so that circles
    come out round on the screen.
    """

    def __init__(self, width, height, background, yscale=1.0):
        self.width = width
        self.height = height
        self.yscale = yscale
        self.soft = (1.0 + yscale) / 2  # width of the anti-aliased edge
        self.pixels = []
        for y in range(height):
            row = []
            for x in range(width):
                c = background(x + 0.5, (y + 0.5) * yscale) if callable(background) else background
                row.append(tuple(float(v) for v in c))
            self.pixels.append(row)

    def fill(self, shape, paint, opacity=1.0, bounds=None):
        """Paints the shape; bounds (x0, y0, x1, y1) in drawing units limit the work."""
        if bounds:
            x0 = max(0, int(bounds[0]) - 2)
            x1 = min(self.width, int(math.ceil(bounds[2])) + 2)
            y0 = max(0, int(bounds[1] / self.yscale) - 2)
            y1 = min(self.height, int(math.ceil(bounds[3] / self.yscale)) + 2)
        else:
            x0, y0, x1, y1 = 0, 0, self.width, self.height
        for py in range(y0, y1):
            row = self.pixels[py]
            y = (py + 0.5) * self.yscale
            for px in range(x0, x1):
                x = px + 0.5
                cover = 0.5 - shape(x, y) / self.soft
                if cover <= 0.0:
                    continue
                cover = min(cover, 1.0) * opacity
                c = paint(x, y) if callable(paint) else paint
                row[px] = mix(row[px], c, cover)

    def set(self, px, py, colour):
        if 0 <= px < self.width and 0 <= py < self.height:
            self.pixels[py][px] = tuple(float(v) for v in colour)

    def text(self, font, text, left, top, paint, scale_x=1, scale_y=1, gap=1, baseline=None):
        """Draws text in whole pixels; left and top are pixel positions.

        With baseline given (glyph rows above it), shorter glyphs are moved down
        to sit on it; taller ones hang below it.
        """
        x = left
        for ch in text:
            glyph = font[ch]
            rows = len(glyph)
            offset = max(0, baseline - rows) if baseline is not None else 0
            for gy, line in enumerate(glyph):
                for gx, bit in enumerate(line):
                    if bit != "#":
                        continue
                    for sy in range(scale_y):
                        for sx in range(scale_x):
                            px = x + gx * scale_x + sx
                            py = top + (gy + offset) * scale_y + sy
                            c = paint(px + 0.5, (py + 0.5) * self.yscale) if callable(paint) else paint
                            self.set(px, py, c)
            x += (len(glyph[0]) + gap) * scale_x

    def rgb_rows(self):
        return [[tuple(int(round(min(255.0, max(0.0, v)))) for v in p) for p in row] for row in self.pixels]


# ---------------------------------------------------------------------------
# Palette for the 8-bit pictures

def median_cut(histogram, limit):
    """At most limit colours standing for the histogram's colours."""
    boxes = [sorted(histogram)]
    while len(boxes) < limit:
        best, best_range, best_channel = -1, 0, 0
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            for ch in range(3):
                lo = min(c[ch] for c in box)
                hi = max(c[ch] for c in box)
                if hi - lo > best_range:
                    best, best_range, best_channel = i, hi - lo, ch
        if best < 0:
            break
        box = sorted(boxes[best], key=lambda c: (c[best_channel], c))
        total = sum(histogram[c] for c in box)
        running, cut = 0, 1
        for k, c in enumerate(box[:-1]):
            running += histogram[c]
            cut = k + 1
            if running * 2 >= total:
                break
        boxes[best:best + 1] = [box[:cut], box[cut:]]
    palette = []
    for box in boxes:
        weight = sum(histogram[c] for c in box)
        top = max(box, key=lambda c: (histogram[c], c))
        if histogram[top] * 2 >= weight:
            palette.append(top)  # keep flat areas exactly their colour
        else:
            palette.append(tuple(int(round(sum(c[ch] * histogram[c] for c in box) / weight))
                                 for ch in range(3)))
    return sorted(set(palette))


def indexed(rows):
    """(palette of 256 entries, rows of palette indices)."""
    histogram = {}
    for row in rows:
        for c in row:
            histogram[c] = histogram.get(c, 0) + 1
    colours = sorted(histogram) if len(histogram) <= 256 else median_cut(histogram, 256)
    lookup = {}
    for c in histogram:
        lookup[c] = min(range(len(colours)),
                        key=lambda i: ((colours[i][0] - c[0]) ** 2 * 3
                                       + (colours[i][1] - c[1]) ** 2 * 4
                                       + (colours[i][2] - c[2]) ** 2 * 2, i))
    palette = colours + [BLACK] * (256 - len(colours))
    return palette, [[lookup[c] for c in row] for row in rows]


# ---------------------------------------------------------------------------
# BMP files

def bmp_bytes(canvas, bits):
    rows = canvas.rgb_rows()
    width, height = canvas.width, canvas.height
    palette = b""
    if bits == 8:
        colours, indices = indexed(rows)
        palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
        raw = [bytes(line) for line in indices]
    elif bits == 24:
        raw = [b"".join(struct.pack("<BBB", b, g, r) for r, g, b in line) for line in rows]
    elif bits == 32:
        raw = [b"".join(struct.pack("<BBBB", b, g, r, 255) for r, g, b in line) for line in rows]
    else:
        raise ValueError(bits)
    stride = (width * bits + 31) // 32 * 4
    data = b"".join(line + b"\0" * (stride - len(line)) for line in reversed(raw))
    offset = 14 + 40 + len(palette)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data),
                              2835, 2835, 256 if bits == 8 else 0, 0)
    return file_header + info_header + palette + data


def write(path, canvas, bits):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(bmp_bytes(canvas, bits))


# ---------------------------------------------------------------------------
# Main-menu buttons (57 x 57)

BUTTON = 57


def raised_frame(cv, inner):
    """A raised grey frame around the picture; inner paints the area inside it."""
    n = cv.width
    for i in range(n):
        for p in range(n):
            ring = min(i, p, n - 1 - i, n - 1 - p)
            if ring >= 4:
                if inner is not None:
                    cv.set(i, p, inner)
                continue
            # top and left edges of the ring are lit, bottom and right ones shaded
            lit = (i == ring or p == ring) and not (i == n - 1 - ring or p == n - 1 - ring)
            if ring == 0:
                cv.set(i, p, WHITE if lit else FACE_DARK)
            elif ring == 1:
                cv.set(i, p, FACE_LIGHT if lit else FACE_SHADOW)
            else:
                cv.set(i, p, FACE)


def draw_round_button(cv, cx, cy):
    r = 20.5
    cv.fill(sd_circle(cx + 1.2, cy + 1.6, r), BLACK, opacity=0.28)
    cv.fill(sd_circle(cx, cy, r), RED_EDGE)
    cv.fill(sd_circle(cx, cy, r - 1.2), radial(RED_LIGHT, RED_DEEP, cx - 7, cy - 8, 2 * r))
    # soft shine on the upper half
    cv.fill(grow(sd_box(cx - 11, cy - 17, cx + 11, cy - 8, 4.5), 0), WHITE, opacity=0.22)
    arm = 8.0
    cross = union(sd_stroke([(cx - arm, cy - arm), (cx + arm, cy + arm)], 3.1),
                  sd_stroke([(cx + arm, cy - arm), (cx - arm, cy + arm)], 3.1))
    cv.fill(moved(cross, 0.8, 1.0), RED_EDGE, opacity=0.45)
    cv.fill(cross, WHITE)


def question_mark(cx, top):
    hook_cx, hook_cy, r = cx, top + 8.8, 8.2
    pts = arc_points(hook_cx, hook_cy, r, 168, 400)
    end = pts[-1]
    pts += [(cx + 1.0, end[1] + 4.0), (cx, end[1] + 6.5), (cx, top + 26.0)]
    return union(sd_stroke(pts, 3.5), sd_circle(cx, top + 33.5, 3.9))


def draw_question(cv, cx, cy):
    shape = question_mark(cx, cy - 19)
    cv.fill(moved(shape, 1.2, 1.5), BLACK, opacity=0.25)
    cv.fill(grow(shape, 1.0), RED_EDGE)
    cv.fill(shape, vertical(RED_LIGHT, RED_DEEP, cy - 19, cy + 18))


def draw_rss_label(cv, cx, cy):
    # cx, cy: centre in whole pixels (the letters are 34 x 14)
    left, top = cx - 17, cy - 7
    label = sd_box(left - 5, top - 5, left + 39, top + 19, 5)
    cv.fill(moved(label, 1.2, 1.5), BLACK, opacity=0.22)
    cv.fill(label, ORANGE_EDGE)
    cv.fill(grow(label, -1.1), vertical(ORANGE_LIGHT, ORANGE_DEEP, top - 4, top + 18))
    cv.text(FONT_5X7, "RSS", left + 1, top + 1, ORANGE_EDGE, 2, 2, gap=1)
    cv.text(FONT_5X7, "RSS", left, top, WHITE, 2, 2, gap=1)


def button(draw, background, framed):
    cv = Canvas(BUTTON, BUTTON, background)
    if framed:
        raised_frame(cv, background)
        draw(cv, 28.0, 28.0)
    else:
        draw(cv, 29.0, 29.0)  # pressed: the face moves down and right
    return cv


def rss_button(framed):
    def draw(cv, cx, cy):
        draw_rss_label(cv, int(cx), int(cy))
    return button(draw, WHITE, framed)


# ---------------------------------------------------------------------------
# List icons

def packet():
    cv = Canvas(32, 32, WHITE)
    emblem = sd_box(1, 1, 31, 31, 6)
    cv.fill(emblem, NAVY_EDGE)
    cv.fill(grow(emblem, -1), vertical(NAVY_LIGHT, NAVY_DEEP, 2, 30))
    cv.fill(sd_box(3, 2.2, 29, 12, 4.5), WHITE, opacity=0.12)
    # feed waves above the label
    cv.fill(sd_circle(8.5, 14.0, 2.1), WHITE)
    for r in (5.6, 10.2):
        cv.fill(sd_stroke(arc_points(8.5, 14.0, r, 270, 360), 1.25), WHITE)
    # the orange label
    label = sd_box(5, 17, 27, 28, 2.5)
    cv.fill(label, ORANGE_EDGE)
    cv.fill(grow(label, -1), vertical(ORANGE_LIGHT, ORANGE_DEEP, 18, 27))
    cv.text(FONT_3X5, "RSS", 10, 20, WHITE, gap=1)
    return cv


def rss_single():
    cv = Canvas(32, 14, WHITE)
    label = sd_box(0, 0, 32, 14, 3.5)
    cv.fill(label, ORANGE_EDGE)
    cv.fill(grow(label, -1), vertical(ORANGE_LIGHT, ORANGE_DEEP, 1, 13))
    cv.text(FONT_5X7, "RSS", 7, 3, WHITE, gap=2)
    return cv


# ---------------------------------------------------------------------------
# Pictures of the titles form and the full-text view

ARROW = 38
ARROW_LEFT = [(3.5, 19), (17, 5.5), (17, 12.5), (33.5, 12.5), (33.5, 25.5), (17, 25.5), (17, 32.5)]


def arrow(direction):
    c = ARROW / 2

    def turn(p):
        dx, dy = p[0] - c, p[1] - c
        if direction == "up":
            dx, dy = -dy, dx
        elif direction == "down":
            dx, dy = dy, -dx
        return (c + dx, c + dy)

    shape = grow(sd_polygon([turn(p) for p in ARROW_LEFT]), 0.6)
    cv = Canvas(ARROW, ARROW, WINDOW_GREY)
    cv.fill(moved(shape, 1.2, 1.5), BLACK, opacity=0.25)
    cv.fill(grow(shape, 1.1), GREEN_EDGE)
    cv.fill(shape, vertical(GREEN_LIGHT, GREEN_DEEP, 5, 33))
    shine = lambda x, y: max(shape(x, y) + 2.2, y - c)
    cv.fill(shine, WHITE, opacity=0.18)
    return cv


def fullview():
    n = 36
    cv = Canvas(n, n, vertical(BLUE_LIGHT, BLUE_DEEP, 0, n))
    for i in range(n):
        cv.set(i, 0, (150, 190, 250))
        cv.set(0, i, (150, 190, 250))
        cv.set(i, n - 1, (12, 36, 100))
        cv.set(n - 1, i, (12, 36, 100))
    c = n / 2
    arrows = []
    for sx in (-1, 1):
        for sy in (-1, 1):
            px, py = c + sx * 12.5, c + sy * 12.5
            head = grow(sd_polygon([(px, py), (px - sx * 8.5, py), (px, py - sy * 8.5)]), 0.4)
            shaft = sd_stroke([(c + sx * 2.8, c + sy * 2.8), (px - sx * 4.0, py - sy * 4.0)], 1.5)
            arrows.append(union(head, shaft))
    shape = union(*arrows)
    cv.fill(moved(shape, 0.8, 1.0), (8, 24, 80), opacity=0.45)
    cv.fill(shape, WHITE)
    return cv


# ---------------------------------------------------------------------------
# Banner of the main menu: 200 x 125 pixels, shown squeezed to 200 x 96

BANNER_W, BANNER_H, BANNER_SHOWN_H = 200, 125, 96


def banner():
    k = BANNER_SHOWN_H / BANNER_H
    cv = Canvas(BANNER_W, BANNER_H, PANEL, yscale=k)
    h = BANNER_SHOWN_H

    card = sd_box(1.5, 1.5, BANNER_W - 1.5, h - 1.5, 10)
    cv.fill(card, (238, 176, 118))
    cv.fill(grow(card, -1.2), vertical((255, 255, 255), (255, 230, 200), 2, h - 2))

    # feed icon
    x0, y0, s = 14, 25, 44
    box = (x0 - 2, y0 - 2, x0 + s + 4, y0 + s + 4)
    icon = sd_box(x0, y0, x0 + s, y0 + s, 9)
    cv.fill(moved(icon, 1.2, 1.6), BLACK, opacity=0.18, bounds=box)
    cv.fill(icon, ORANGE_EDGE, bounds=box)
    cv.fill(grow(icon, -1.2), vertical(ORANGE_LIGHT, ORANGE_DEEP, y0, y0 + s), bounds=box)
    cv.fill(sd_box(x0 + 3, y0 + 2, x0 + s - 3, y0 + 17, 7), WHITE, opacity=0.16, bounds=box)
    dx, dy = x0 + 12, y0 + s - 12
    cv.fill(sd_circle(dx, dy, 4.4), WHITE, bounds=box)
    for r in (13.0, 22.5):
        cv.fill(sd_stroke(arc_points(dx, dy, r, 270, 360), 3.1), WHITE, bounds=box)

    # title, in whole pixels: 2 pixels wide and 3 rows high per font dot
    sx, sy, gap = 2, 3, 2
    column_left, column_right = 66, BANNER_W - 10
    column_mid = (column_left + column_right) / 2
    tw = text_width(FONT_TITLE, "Quorva", gap) * sx
    tx = int(column_mid - tw / 2)
    ty = int(round(24 / k))
    cv.text(FONT_TITLE, "Quorva", tx + 1, ty + 1, (196, 200, 222), sx, sy, gap, TITLE_CAP_HEIGHT)
    cv.text(FONT_TITLE, "Quorva", tx, ty, vertical(NAVY_LIGHT, NAVY_DEEP, 24, 47), sx, sy, gap,
            TITLE_CAP_HEIGHT)

    # squeeze arrows pressing on a thin slice of feed
    mid = 63.0
    reach = 38
    arrows = []
    for side in (-1, 1):
        tip = column_mid + side * 6
        tail = column_mid + side * reach
        arrows.append(union(sd_stroke([(tail, mid), (tip + side * 6, mid)], 2.0),
                            sd_polygon([(tip, mid), (tip + side * 8, mid - 6.5), (tip + side * 8, mid + 6.5)])))
    squeeze = union(*arrows)
    bounds = (column_mid - reach - 4, mid - 9, column_mid + reach + 4, mid + 9)
    cv.fill(moved(squeeze, 0.8, 1.0), (196, 200, 222), bounds=bounds)
    cv.fill(squeeze, NAVY, bounds=bounds)
    slice_ = sd_box(column_mid - 2, mid - 7, column_mid + 2, mid + 7, 1.5)
    cv.fill(slice_, ORANGE_EDGE, bounds=bounds)
    cv.fill(grow(slice_, -0.8), ORANGE, bounds=bounds)
    return cv


# ---------------------------------------------------------------------------

def main():
    pictures = [
        (BITMAPS_DIR / "close.bmp", button(draw_round_button, FACE, framed=False), 8),
        (BITMAPS_DIR / "closeup.bmp", button(draw_round_button, FACE, framed=True), 8),
        (BITMAPS_DIR / "question.bmp", button(draw_question, FACE, framed=False), 8),
        (BITMAPS_DIR / "question_up.bmp", button(draw_question, FACE, framed=True), 8),
        (BITMAPS_DIR / "RSS.bmp", rss_button(framed=False), 8),
        (BITMAPS_DIR / "RSS_up.bmp", rss_button(framed=True), 8),
        (BITMAPS_DIR / "packet.bmp", packet(), 8),
        (BITMAPS_DIR / "RSSsingolo.bmp", rss_single(), 8),
        (PICTURES_DIR / "banner.bmp", banner(), 24),
        (PICTURES_DIR / "left.bmp", arrow("left"), 8),
        (PICTURES_DIR / "up.bmp", arrow("up"), 8),
        (PICTURES_DIR / "down.bmp", arrow("down"), 8),
        (PICTURES_DIR / "fullview.bmp", fullview(), 32),
    ]
    for path, canvas, bits in pictures:
        write(path, canvas, bits)
        print(f"{path.relative_to(ROOT)}: {canvas.width} x {canvas.height}, {bits} bpp, "
              f"{path.stat().st_size} bytes")


if __name__ == "__main__":
    main()
