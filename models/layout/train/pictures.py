"""Pictures placed on the drawn pages: photographs of a sort, diagrams and charts with labels,
round stamps and handwritten signatures, drawn with Pillow from a seeded generator."""

import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SANS_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
SERIF = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"


def _font(rng, size):
    return ImageFont.truetype(rng.choice([SANS, SANS_BOLD, SERIF]), size)


def photo(rng, w, h):
    """Smooth colour fields with blobs and grain: stands for a photograph or a scan of one."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    img = np.zeros((h, w, 3), np.float32)
    for c in range(3):
        a, b, d = rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(40, 220)
        img[..., c] = d + 60 * (a * xx / w + b * yy / h)
    for _ in range(rng.randint(3, 12)):
        cx, cy, r = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(0.05, 0.4) * min(w, h)
        colour = np.array([rng.uniform(0, 255) for _ in range(3)], np.float32)
        mask = np.clip(1.2 - np.hypot(xx - cx, yy - cy) / r, 0, 1)[..., None]
        img = img * (1 - mask) + colour * mask
    img += np.random.default_rng(rng.randint(0, 2**31)).normal(0, rng.uniform(2, 14), img.shape)
    out = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8))
    if rng.random() < 0.3:
        out = out.convert("L").convert("RGB")
    return out.filter(ImageFilter.GaussianBlur(rng.uniform(0, 2)))


def diagram(rng, w, h, words):
    """Boxes joined by arrows with short labels in them."""
    img = Image.new("RGB", (w, h), (255, 255, 255) if rng.random() < 0.7 else (245, 245, 235))
    draw = ImageDraw.Draw(img)
    n = rng.randint(3, 6)
    font = _font(rng, max(10, h // 14))
    boxes = []
    for i in range(n):
        bw, bh = w // (n + 1), h // 4
        x = int((i + 0.5) * w / n - bw / 2)
        y = int(rng.uniform(0.1, 0.6) * h)
        boxes.append((x, y, x + bw, y + bh))
        fill = tuple(rng.randint(150, 255) for _ in range(3))
        draw.rectangle(boxes[-1], outline=(0, 0, 0), fill=fill, width=2)
        draw.text((x + 4, y + bh // 3), rng.choice(words)[:10], fill=(0, 0, 0), font=font)
    for a, b in zip(boxes, boxes[1:]):
        draw.line([(a[2], (a[1] + a[3]) // 2), (b[0], (b[1] + b[3]) // 2)], fill=(0, 0, 0), width=2)
    return img


def chart(rng, w, h, words):
    """A bar, line or pie chart with axes, tick labels and a legend."""
    img = Image.new("RGB", (w, h), (255, 255, 255))
    draw = ImageDraw.Draw(img)
    font = _font(rng, max(10, h // 18))
    kind = rng.choice(["bar", "bar", "line", "pie"])
    colours = [tuple(rng.randint(0, 200) for _ in range(3)) for _ in range(4)]
    left, top, right, bottom = int(0.14 * w), int(0.1 * h), int(0.95 * w), int(0.82 * h)
    if kind == "pie":
        values = [rng.uniform(1, 5) for _ in range(rng.randint(3, 5))]
        start = 0.0
        box = (left, top, left + (bottom - top), bottom)
        for i, v in enumerate(values):
            end = start + 360 * v / sum(values)
            draw.pieslice(box, start, end, fill=colours[i % 4], outline=(0, 0, 0))
            start = end
        for i in range(min(4, len(values))):
            y = top + i * (h // 10)
            draw.rectangle((box[2] + 10, y, box[2] + 22, y + 12), fill=colours[i])
            draw.text((box[2] + 28, y - 2), rng.choice(words)[:12], fill=(0, 0, 0), font=font)
        return img
    draw.line([(left, top), (left, bottom), (right, bottom)], fill=(0, 0, 0), width=2)
    n = rng.randint(4, 9)
    series = rng.randint(1, 2 if kind == "bar" else 3)
    values = [[rng.uniform(0.1, 1) for _ in range(n)] for _ in range(series)]
    for k in range(5):
        y = bottom - k * (bottom - top) // 4
        draw.line([(left - 4, y), (left, y)], fill=(0, 0, 0))
        draw.text((4, y - 8), str(k * rng.choice([5, 10, 20, 25, 100])), fill=(0, 0, 0), font=font)
        if rng.random() < 0.5:
            draw.line([(left, y), (right, y)], fill=(200, 200, 200))
    step = (right - left) / n
    for s, vs in enumerate(values):
        points = []
        for i, v in enumerate(vs):
            x = left + step * (i + 0.5)
            y = bottom - v * (bottom - top)
            if kind == "bar":
                bw = step * 0.7 / series
                x0 = left + step * i + step * 0.15 + s * bw
                draw.rectangle((x0, y, x0 + bw, bottom), fill=colours[s], outline=(0, 0, 0))
            points.append((x, y))
        if kind == "line":
            draw.line(points, fill=colours[s], width=3)
    for i in range(n):
        draw.text((left + step * i + 2, bottom + 4), str(2015 + i) if rng.random() < 0.5 else rng.choice(words)[:4],
                  fill=(0, 0, 0), font=font)
    return img


def stamp(rng, size, words):
    """A round stamp: two rings, text along the ring and a line across the middle."""
    img = Image.new("RGBA", (size, size), (255, 255, 255, 0))
    draw = ImageDraw.Draw(img)
    ink = rng.choice([(40, 60, 170), (90, 40, 150), (30, 30, 120), (150, 30, 40)]) + (rng.randint(150, 230),)
    c = size / 2
    draw.ellipse((3, 3, size - 3, size - 3), outline=ink, width=max(2, size // 50))
    draw.ellipse((size * 0.16, size * 0.16, size * 0.84, size * 0.84), outline=ink, width=max(1, size // 80))
    font = ImageFont.truetype(SANS_BOLD, max(8, size // 13))
    text = (" ".join(rng.choice(words) for _ in range(4)).upper() + " * ")[:40]
    for i, ch in enumerate(text):
        angle = 2 * math.pi * i / len(text) - math.pi / 2
        r = size * 0.415
        glyph = Image.new("RGBA", (size // 10, size // 10), (255, 255, 255, 0))
        ImageDraw.Draw(glyph).text((0, 0), ch, fill=ink, font=font)
        glyph = glyph.rotate(-math.degrees(angle) - 90, expand=True)
        img.alpha_composite(glyph, (int(c + r * math.cos(angle) - glyph.width / 2),
                                    int(c + r * math.sin(angle) - glyph.height / 2)))
    middle = ImageFont.truetype(SANS_BOLD, max(8, size // 9))
    word = rng.choice(words)[:9].upper()
    draw.text((c - draw.textlength(word, font=middle) / 2, c - size // 14), word, fill=ink, font=middle)
    return img.rotate(rng.uniform(-30, 30), resample=Image.BICUBIC)


def signature(rng, w, h):
    """A scribbled handwritten signature in blue or black ink."""
    img = Image.new("RGBA", (w, h), (255, 255, 255, 0))
    draw = ImageDraw.Draw(img)
    ink = rng.choice([(20, 30, 140, 255), (10, 10, 10, 255), (40, 40, 110, 255)])
    x, y = 0.05 * w, 0.6 * h
    points = []
    for t in range(rng.randint(40, 90)):
        x += rng.uniform(0, w / 50)
        y = 0.55 * h + 0.35 * h * math.sin(t * rng.uniform(0.4, 1.2)) * rng.uniform(0.3, 1)
        points.append((min(x, w - 2), y))
    draw.line(points, fill=ink, width=max(2, h // 25), joint="curve")
    return img


def save_png(img, path):
    """Stamps and signatures keep their transparency, so the text under them shows through."""
    img.save(path, optimize=False, compress_level=1)
