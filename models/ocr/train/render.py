"""Training lines: text drawn in one of Debian's Cyrillic faces at the size of a scanned line,
degraded as scanners and copiers degrade it, then cut and scaled the way the program cuts a
detected line for its recogniser: a box that follows the type size as the detector's does (or,
for some lines, the ink with margins), height 48, aspect kept.
"""

import glob
import io
import math
import os

import numpy as np
from fontTools.ttLib import TTFont
from PIL import Image, ImageDraw, ImageFilter, ImageFont

from charset import CHARACTERS, RUSSIAN_LOWER, RUSSIAN_UPPER

HEIGHT = 48
# The share of lines cut by the type size as the program's detector cuts them; the rest are cut
# around their ink.
EM_BOX_FRACTION = 0.6

FONT_GLOBS = [
    "/usr/share/fonts/truetype/paratype/*.ttf",
    "/usr/share/fonts/truetype/dejavu/*.ttf",
    "/usr/share/fonts/truetype/liberation2/*.ttf",
    "/usr/share/fonts/truetype/crosextra/Carlito-*.ttf",
    "/usr/share/fonts/opentype/urw-base35/*.otf",
    "/usr/share/fonts/truetype/freefont/*.ttf",
]
# Faces that are not text faces: a chancery script and symbol sets.
FONT_EXCLUDE = ("Z003", "D050000L", "StandardSymbols")


def _covered(path):
    font = TTFont(path, lazy=True, fontNumber=0)
    cmap = font.getBestCmap() or {}
    return {ch for ch in CHARACTERS if ord(ch) in cmap}


def find_fonts():
    """(path, characters it has) of every face that has the whole Russian alphabet."""
    fonts = []
    for pattern in FONT_GLOBS:
        for path in sorted(glob.glob(pattern)):
            if any(x in os.path.basename(path) for x in FONT_EXCLUDE):
                continue
            have = _covered(path)
            if set(RUSSIAN_LOWER + RUSSIAN_UPPER) <= have:
                fonts.append((path, frozenset(have)))
    return fonts


def _draw(text, neighbours, font_path, size, ink, paper, rng):
    """Grey picture of the line with room around it, the lines above and below it drawn at a
    usual line pitch (the detector's box reaches into them), and the line's own ink box."""
    font = ImageFont.truetype(font_path, size)
    above, below = neighbours
    left, top, right, bottom = font.getbbox(text, anchor="ls")
    pitch = int(size * rng.uniform(1.1, 1.6))
    pad = size
    widths = [right - left] + [font.getbbox(t, anchor="ls")[2] for t in (above, below) if t]
    w, h = max(widths) + 2 * pad, bottom - top + 2 * pad
    origin = (pad - left, pad - top)
    img = Image.new("L", (max(w, 1), max(h, 1)), paper)
    draw = ImageDraw.Draw(img)
    draw.text(origin, text, font=font, fill=ink, anchor="ls")
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).text(origin, text, font=font, fill=255, anchor="ls")
    for line, dy in ((above, -pitch), (below, pitch)):
        if line:
            draw.text((origin[0] + rng.randint(-size, size), origin[1] + dy), line, font=font,
                      fill=ink, anchor="ls")
    return img, _ink_box(np.asarray(mask)), origin[1]


def _ink_box(mask):
    ys, xs = np.nonzero(np.asarray(mask) > 90)
    if len(xs) == 0:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def _curve_baseline(img, rng, paper):
    """Shift columns up and down along a gentle wave, as a bent page or a copier's roller does."""
    arr = np.asarray(img)
    h, w = arr.shape
    amp = rng.uniform(0.3, 0.04 * h)
    period = rng.uniform(1.5, 4.0) * w
    phase = rng.uniform(0, 2 * math.pi)
    out = np.full_like(arr, paper)
    shifts = np.round(amp * np.sin(2 * math.pi * np.arange(w) / period + phase)).astype(int)
    for s in np.unique(shifts):
        cols = shifts == s
        if s >= 0:
            out[s:, cols] = arr[: h - s, cols]
        else:
            out[: h + s, cols] = arr[-s:, cols]
    return Image.fromarray(out)


def _degrade(img, rng, paper, size):
    """Scanner and copier faults on the grey line picture, in the order they happen."""
    if rng.random() < 0.25:
        img = _curve_baseline(img, rng, paper)
    if rng.random() < 0.5:
        img = img.rotate(rng.uniform(-1.2, 1.2), resample=Image.BICUBIC, expand=True, fillcolor=paper)
    r = rng.random()
    if r < 0.12 and size >= 18:
        img = img.filter(ImageFilter.MaxFilter(3))  # thin, starved ink
    elif r < 0.27:
        img = img.filter(ImageFilter.MinFilter(3))  # heavy, spread ink
    if rng.random() < 0.6:
        img = img.filter(ImageFilter.GaussianBlur(rng.uniform(0.2, 0.03 * size + 0.3)))
    arr = np.asarray(img).astype(np.float32)
    h, w = arr.shape
    if rng.random() < 0.3:  # uneven lighting across the line
        gx = np.linspace(0, 1, w)[None, :] * rng.uniform(-60, 60)
        gy = np.linspace(0, 1, h)[:, None] * rng.uniform(-30, 30)
        arr = arr + gx + gy
    if rng.random() < 0.5:
        noise = np.random.default_rng(rng.getrandbits(32)).normal(0, rng.uniform(2, 18), arr.shape)
        arr = arr + noise
    if rng.random() < 0.2:  # speckles: dust and toner dots
        g = np.random.default_rng(rng.getrandbits(32))
        n = int(w * h * rng.uniform(0.0005, 0.004))
        ys, xs = g.integers(0, h, n), g.integers(0, w, n)
        arr[ys, xs] = g.choice([0.0, 255.0], n)
    arr = np.clip(arr, 0, 255)
    if rng.random() < 0.15:  # a copier's or fax's black-and-white picture
        t = rng.uniform(0.35, 0.65) * (arr.max() + arr.min())
        arr = np.where(arr > t, 255.0, 0.0)
        if rng.random() < 0.5:
            arr = np.asarray(Image.fromarray(arr.astype(np.uint8)).filter(
                ImageFilter.GaussianBlur(0.5))).astype(np.float32)
    img = Image.fromarray(arr.astype(np.uint8))
    if rng.random() < 0.4:
        buf = io.BytesIO()
        img.save(buf, "JPEG", quality=rng.randint(15, 85))
        img = Image.open(io.BytesIO(buf.getvalue())).convert("L")
    return img


def _tint(img, rng):
    """RGB picture of the grey line, now and then with a paper or ink colour cast."""
    arr = np.asarray(img).astype(np.float32)
    if rng.random() < 0.15:
        scale = np.array([rng.uniform(0.9, 1.0) for _ in range(3)], dtype=np.float32)
        rgb = arr[:, :, None] * scale[None, None, :]
    else:
        rgb = np.repeat(arr[:, :, None], 3, axis=2)
    return Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8), "RGB")


def scaled_width(w, h):
    """Width the program gives a w × h crop at height 48."""
    return max(1, math.ceil(w / h * HEIGHT))


def render_line(text, font_path, rng, degrade=True, neighbours=("", "")):
    """RGB picture of height 48 of one line as the program hands it to the recogniser, or None
    when nothing was drawn. neighbours: the texts of the lines above and below, or empty."""
    size = rng.randint(14, 64)
    paper = (rng.randint(225, 255) if rng.random() < 0.7 else rng.randint(170, 225)) if degrade else 255
    ink = rng.randint(0, min(110, paper - 60)) if degrade else 0
    if degrade and rng.random() < 0.1:  # low contrast: faded print or a grey copy
        ink = rng.randint(90, paper - 45)
    clean, box, baseline = _draw(text, neighbours, font_path, size, ink, paper, rng)
    if box is None:
        return None
    img = _degrade(clean, rng, paper, size) if degrade else clean
    x0, y0, x1, y1 = box
    extra = 0
    if img.size != clean.size:  # rotation grew the picture around its centre
        dx, dy = (img.size[0] - clean.size[0]) // 2, (img.size[1] - clean.size[1]) // 2
        x0, y0, x1, y1, baseline = x0 + dx, y0 + dy, x1 + dx, y1 + dy, baseline + dy
        extra = math.ceil(abs(math.sin(math.radians(1.2))) * (x1 - x0) / 2)
        y0, y1 = y0 - extra, y1 + extra
    th = max(y1 - y0, 0.7 * size)
    ml, mr = (rng.uniform(0.03, 0.55) * th for _ in range(2))
    if rng.random() < EM_BOX_FRACTION:
        # The program's detector boxes, measured on printed pages at 200 and 300 dpi, follow the
        # type size, not the ink: from about 0.75 to 0.9 em above the baseline (just over the
        # capitals) to 0.55 to 0.65 em below it (past the descenders, into the next line).
        # Drawn a little wider than measured, as the boxes vary with the line pitch.
        top = baseline - rng.uniform(0.65, 1.05) * size - extra
        bottom = baseline + rng.uniform(0.40, 0.80) * size + extra
    else:
        # Boxes around the ink with margins of their own, for lines the detector boxes otherwise.
        top, bottom = y0 - rng.uniform(0.0, 0.45) * th, y1 + rng.uniform(0.15, 0.75) * th
    crop = img.crop((int(max(0, x0 - ml)), int(max(0, top)),
                     int(min(img.size[0], x1 + mr)), int(min(img.size[1], bottom))))
    crop = _tint(crop, rng) if degrade else crop.convert("RGB")
    return crop.resize((scaled_width(*crop.size), HEIGHT), Image.BILINEAR)


def to_tensor_layout(rgb):
    """float32 [3, 48, w] in the program's recogniser input: blue, green, red planes,
    each byte as (x / 255 − 0.5) / 0.5."""
    arr = np.asarray(rgb, dtype=np.float32)[:, :, ::-1]
    return ((arr / 255.0 - 0.5) / 0.5).transpose(2, 0, 1).copy()
