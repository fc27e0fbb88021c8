"""Training targets on the 80 x 80 grid of the detector: an elliptic Gaussian around each block's
centre in its class's heat map (1 at the centre cell), and, for the cells near the centre, the
block's box with a weight that sums to log(area) per block (the smaller block wins where two
overlap)."""

import math

import numpy as np

from model import STRIDE

ALPHA = 0.54  # Gaussian extent relative to the box, for the heat map and the box cells alike


def gaussian(h, w, cx, cy, sx, sy):
    ys = np.arange(h, dtype=np.float32)[:, None]
    xs = np.arange(w, dtype=np.float32)[None, :]
    return np.exp(-((xs - cx) ** 2) / (2 * sx * sx) - ((ys - cy) ** 2) / (2 * sy * sy))


def make_targets(boxes, num_classes, size=640):
    """boxes: [[class, x0, y0, x1, y1], ...] in input pixels."""
    g = size // STRIDE
    heat = np.zeros((num_classes, g, g), np.float32)
    box_target = np.zeros((4, g, g), np.float32)
    box_weight = np.zeros((g, g), np.float32)
    order = sorted(boxes, key=lambda b: -(b[3] - b[1]) * (b[4] - b[2]))
    for c, x0, y0, x1, y1 in order:
        w, h = (x1 - x0) / STRIDE, (y1 - y0) / STRIDE
        if w <= 0 or h <= 0:
            continue
        cx, cy = (x0 + x1) / 2 / STRIDE - 0.5, (y0 + y1) / 2 / STRIDE - 0.5
        ix, iy = min(g - 1, max(0, int(round(cx)))), min(g - 1, max(0, int(round(cy))))
        sx, sy = max(ALPHA * w / 6, 0.35), max(ALPHA * h / 6, 0.35)
        r = gaussian(g, g, ix, iy, sx, sy)
        r[iy, ix] = 1.0
        heat[int(c)] = np.maximum(heat[int(c)], r)
        # Box cells: inside the box and near its centre.
        inside = np.zeros((g, g), bool)
        gx0, gy0 = max(0, int(math.floor(x0 / STRIDE))), max(0, int(math.floor(y0 / STRIDE)))
        gx1, gy1 = min(g, int(math.ceil(x1 / STRIDE))), min(g, int(math.ceil(y1 / STRIDE)))
        inside[gy0:gy1, gx0:gx1] = True
        inside[iy, ix] = True
        weight = np.where(inside, r, 0) * (r > 0.05)
        weight[iy, ix] = 1.0
        weight = weight / weight.sum() * math.log(max(2.0, (x1 - x0) * (y1 - y0)))
        cells = weight > 0
        box_weight[cells] = weight[cells]
        for k, v in enumerate((x0, y0, x1, y1)):
            box_target[k][cells] = v
    return heat, box_target, box_weight
