"""A Python stand-in for the program's page recognition, for the evaluation only, while the
program's own pipeline is not built into velkora-cmd: the DB detector on the page scaled so its
longer side is at most 960 (sides to multiples of 32), probability map thresholded at 0.3, boxes
kept at mean probability 0.6 and enlarged by area × 2.0 / perimeter, lines cut from the full
page (tall cuts turned a quarter turn), scaled to height 48, run through the recogniser in
batches sorted by aspect, decoded greedily. Boxes are rectangles fitted along each blob's slant and
straightened as the program's perspective crop does; lines are read in rows of the page turned
back by its median slant.
"""

import math
import os
import sys

import numpy as np
from PIL import Image
from scipy import ndimage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "train"))

import charset  # noqa: E402
from ort import Runtime  # noqa: E402

DET_LIMIT, DET_THRESHOLD, BOX_THRESHOLD, UNCLIP = 960, 0.3, 0.6, 2.0
MEAN, STD = np.array([0.485, 0.456, 0.406], np.float32), np.array([0.229, 0.224, 0.225], np.float32)
DET_OUTPUT = "sigmoid_0.tmp_0"
REC_HEIGHT, REC_MIN_WIDTH, REC_MAX_WIDTH, REC_BATCH = 48, 320, 3200, 6


class ReferencePipeline:
    def __init__(self, runtime_path, detector_path, recogniser_path, threads):
        self.rt = Runtime(runtime_path)
        self.det = self.rt.session(detector_path, threads)
        self.rec = self.rt.session(recogniser_path, threads)

    def _detect(self, page):
        w, h = page.size
        scale = min(1.0, DET_LIMIT / max(w, h))
        rw = max(32, round(w * scale / 32) * 32)
        rh = max(32, round(h * scale / 32) * 32)
        x = (np.asarray(page.resize((rw, rh), Image.BILINEAR), np.float32) / 255.0 - MEAN) / STD
        prob = self.rt.run(self.det, "x", DET_OUTPUT, x.transpose(2, 0, 1)[None])[0, 0]
        labels, _ = ndimage.label(prob > DET_THRESHOLD)
        sx, sy = w / rw, h / rh
        quads = []
        for k, sl in enumerate(ndimage.find_objects(labels), 1):
            if sl is None:
                continue
            ys, xs = np.nonzero(labels[sl] == k)
            ys, xs = ys + sl[0].start, xs + sl[1].start
            if prob[ys, xs].mean() < BOX_THRESHOLD:
                continue
            quad = _unclipped_box(xs, ys)
            if quad is not None:
                quads.append([(x * sx, y * sy) for x, y in quad])
        return quads

    def _recognise(self, crops):
        order = sorted(range(len(crops)), key=lambda i: crops[i].width / crops[i].height)
        texts = [""] * len(crops)
        for start in range(0, len(order), REC_BATCH):
            chunk = order[start: start + REC_BATCH]
            ratio = max([REC_MIN_WIDTH / REC_HEIGHT] + [crops[i].width / crops[i].height for i in chunk])
            width = min(REC_MAX_WIDTH, math.floor(REC_HEIGHT * ratio))
            x = np.zeros((len(chunk), 3, REC_HEIGHT, width), np.float32)
            for k, i in enumerate(chunk):
                nw = min(width, math.ceil(crops[i].width / crops[i].height * REC_HEIGHT))
                line = np.asarray(crops[i].resize((nw, REC_HEIGHT), Image.BILINEAR), np.float32)
                x[k, :, :, :nw] = ((line[:, :, ::-1] / 255.0 - 0.5) * 2).transpose(2, 0, 1)
            probs = self.rt.run(self.rec, "x", "softmax", x)
            for k, i in enumerate(chunk):
                texts[i] = charset.greedy_decode(probs[k].argmax(1).tolist())
        return texts

    def page_text(self, path):
        page = Image.open(path).convert("RGB")
        quads = self._detect(page)
        crops = []
        for tl, tr, br, bl in quads:
            # Straightened as the program's perspective crop does it.
            cw = max(1, round(math.dist(tl, tr)))
            ch = max(1, round(math.dist(tl, bl)))
            crop = page.transform((cw, ch), Image.QUAD, (*tl, *bl, *br, *tr), Image.BICUBIC)
            if crop.height >= 1.5 * crop.width:
                crop = crop.transpose(Image.ROTATE_90)
            crops.append(crop)
        texts = self._recognise(crops) if crops else []
        # Reading order on the page turned back by its median line slant.
        slants = [math.atan2(tr[1] - tl[1], tr[0] - tl[0]) for tl, tr, _, _ in quads]
        a = -float(np.median(slants)) if slants else 0.0
        c, s = math.cos(a), math.sin(a)
        turned = [[(x * c - y * s, x * s + y * c) for x, y in q] for q in quads]
        boxes = [(min(x for x, _ in q), min(y for _, y in q), max(x for x, _ in q), max(y for _, y in q))
                 for q in turned]
        return " ".join(t for _, t in sorted(zip(_reading_keys(boxes), texts)) if t)


def _unclipped_box(xs, ys):
    """The blob's rectangle along its own slant, grown by area × 2.0 / perimeter, as corners
    top-left, top-right, bottom-right, bottom-left in map pixels; None when too small."""
    slope = np.polyfit(xs, ys, 1)[0] if np.ptp(xs) > 0 else 0.0
    a = math.atan(max(-0.2, min(0.2, slope)))
    c, s = math.cos(a), math.sin(a)
    u, v = xs * c + ys * s, -xs * s + ys * c
    u0, u1, v0, v1 = u.min(), u.max() + 1, v.min(), v.max() + 1
    bw, bh = u1 - u0, v1 - v0
    if min(bw, bh) < 3:
        return None
    d = bw * bh * UNCLIP / (2 * (bw + bh))
    if min(bw, bh) + 2 * d < 5:
        return None
    u0, u1, v0, v1 = u0 - d, u1 + d, v0 - d, v1 + d
    return [(uu * c - vv * s, uu * s + vv * c) for uu, vv in ((u0, v0), (u1, v0), (u1, v1), (u0, v1))]


def _reading_keys(boxes):
    """Rows top to bottom (boxes whose centres lie within half a line height share a row), then
    left to right."""
    keys, rows = [], []
    for x0, y0, x1, y1 in boxes:
        cy, hh = (y0 + y1) / 2, (y1 - y0) / 2
        row = next((r for r, (ry, rh) in enumerate(rows) if abs(ry - cy) < min(rh, hh)), None)
        if row is None:
            rows.append((cy, hh))
            row = len(rows) - 1
        keys.append((row, x0))
    order = sorted(range(len(rows)), key=lambda r: rows[r][0])
    rank = {r: i for i, r in enumerate(order)}
    return [(rank[r], x) for r, x in keys]
