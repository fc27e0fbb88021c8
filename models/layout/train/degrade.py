"""Page pictures degraded the way scans and copies are (grey or tinted paper, faded or heavy ink,
uneven light, blur, noise, specks, thresholding, skew up to 3 degrees, JPEG), with the block boxes
turned along with the page."""

import io
import math

import numpy as np
from PIL import Image, ImageFilter


def _turn_box(box, angle, w, h):
    """The upright box around a box turned by `angle` degrees about the picture's centre."""
    a = math.radians(angle)
    cx, cy = w / 2, h / 2
    xs, ys = [], []
    for x, y in ((box[0], box[1]), (box[2], box[1]), (box[0], box[3]), (box[2], box[3])):
        dx, dy = x - cx, y - cy
        # PIL turns counter-clockwise on the screen for a positive angle, y downward.
        xs.append(cx + dx * math.cos(a) + dy * math.sin(a))
        ys.append(cy - dx * math.sin(a) + dy * math.cos(a))
    return [min(xs), min(ys), max(xs), max(ys)]


def degrade(img, boxes, rng, clean=False):
    """img: PIL picture (L or RGB) at its rendered size; boxes: [class, x0, y0, x1, y1] in its pixels."""
    w, h = img.size
    if clean:
        return img, boxes
    nprng = np.random.default_rng(rng.randint(0, 2**31))
    a = np.asarray(img, np.float32)
    ink, paper = rng.uniform(0, 70), rng.uniform(205, 255)
    a = ink + (paper - ink) * a / 255.0
    if rng.random() < 0.3:
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        fall = 1 - rng.uniform(0.1, 0.35) * np.clip((xx / w * rng.uniform(-1, 1) + yy / h * rng.uniform(-1, 1)), 0, 1)
        a = a * (fall[..., None] if a.ndim == 3 else fall)
    if a.ndim == 3 and rng.random() < 0.5:
        a = a * np.array([rng.uniform(0.9, 1.0) for _ in range(3)], np.float32)
    img = Image.fromarray(np.clip(a, 0, 255).astype(np.uint8))
    sigma = rng.choice([0, 0, 0.5, 0.8, 1.2, 1.6]) * w / 2480
    if sigma > 0.2:
        img = img.filter(ImageFilter.GaussianBlur(sigma))
    angle = rng.uniform(-3, 3) if rng.random() < 0.3 else rng.uniform(-0.8, 0.8)
    fill = int(paper) if img.mode == "L" else (int(paper),) * 3
    img = img.rotate(angle, resample=Image.BILINEAR, fillcolor=fill)
    boxes = [[c] + _turn_box(b, angle, w, h) for c, *b in boxes]
    a = np.asarray(img, np.float32)
    noise = rng.choice([0, 3, 6, 10, 15])
    if noise:
        a = a + nprng.normal(0, noise, a.shape).astype(np.float32)
    if rng.random() < 0.2:
        specks = nprng.random(a.shape[:2]) < rng.uniform(0.0005, 0.004)
        a[specks] = rng.uniform(0, 80)
    if rng.random() < 0.12:
        a = np.where(a < rng.uniform(110, 180), 0, 255).astype(np.float32)
    img = Image.fromarray(np.clip(a, 0, 255).astype(np.uint8))
    if rng.random() < 0.7:
        buffer = io.BytesIO()
        img.save(buffer, "JPEG", quality=rng.randint(25, 90))
        img = Image.open(io.BytesIO(buffer.getvalue()))
        img.load()
    return img, boxes
