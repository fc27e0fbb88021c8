"""Reading blocks off the network's output, the same way in training, in the exported model and
in the evaluation: the peaks of the heat maps (cells that are the largest of their 3 x 3
neighbourhood in their class's map, each cell for its likeliest class alone: one block has one
centre, and a heading must not come back as a title too), the best K of them over all classes, each
with the box read at its cell. Then, as
the program does after the model, the layout suppression: a block is dropped when it overlaps a
better one of its class with an IoU of at least 0.6 (0.98 across classes), boxes measured with one
pixel added on each side."""

import numpy as np
import torch
from torch.nn import functional as F

from model import boxes_from_distances

TOP_K = 100


def peaks(heat_logits, dist, top_k=TOP_K):
    """Returns scores [N, K], class indices [N, K] (int64) and boxes [N, K, 4] in input pixels."""
    n, c, h, w = heat_logits.shape
    heat = torch.sigmoid(heat_logits)
    keep = ((F.max_pool2d(heat, 3, 1, 1) == heat) & (heat.amax(1, keepdim=True) == heat)).to(heat.dtype)
    scores, index = torch.topk((heat * keep).reshape(n, c * h * w), top_k)
    classes = torch.div(index, h * w, rounding_mode="floor")
    cell = index - classes * (h * w)
    boxes = boxes_from_distances(dist).reshape(n, 4, h * w)
    picked = torch.gather(boxes, 2, cell.unsqueeze(1).expand(n, 4, top_k))
    return scores, classes, picked.permute(0, 2, 1)


def layout_suppression(scores, classes, boxes):
    """Indices kept, best first (numpy arrays of one picture)."""
    order = np.argsort(-scores, kind="stable")
    suppressed = np.zeros(len(order), bool)
    kept = []
    area = (boxes[:, 2] - boxes[:, 0] + 1) * (boxes[:, 3] - boxes[:, 1] + 1)
    for a, i in enumerate(order):
        if suppressed[a]:
            continue
        kept.append(i)
        for b in range(a + 1, len(order)):
            j = order[b]
            if suppressed[b]:
                continue
            iw = max(0.0, min(boxes[i, 2], boxes[j, 2]) - max(boxes[i, 0], boxes[j, 0]) + 1)
            ih = max(0.0, min(boxes[i, 3], boxes[j, 3]) - max(boxes[i, 1], boxes[j, 1]) + 1)
            inter = iw * ih
            union = area[i] + area[j] - inter
            iou = inter / union if union > 0 else 0.0
            if iou >= (0.6 if classes[i] == classes[j] else 0.98):
                suppressed[b] = True
    return np.array(kept, int)


def iou_matrix(a, b):
    if len(a) == 0 or len(b) == 0:
        return np.zeros((len(a), len(b)))
    x0 = np.maximum(a[:, None, 0], b[None, :, 0])
    y0 = np.maximum(a[:, None, 1], b[None, :, 1])
    x1 = np.minimum(a[:, None, 2], b[None, :, 2])
    y1 = np.minimum(a[:, None, 3], b[None, :, 3])
    inter = np.clip(x1 - x0, 0, None) * np.clip(y1 - y0, 0, None)
    area_a = (a[:, 2] - a[:, 0]) * (a[:, 3] - a[:, 1])
    area_b = (b[:, 2] - b[:, 0]) * (b[:, 3] - b[:, 1])
    return inter / np.maximum(area_a[:, None] + area_b[None, :] - inter, 1e-9)


def match(pred_boxes, pred_scores, truth_boxes, threshold=0.5):
    """Greedy matching best score first: for each prediction, whether it found an unmatched true box."""
    hits = np.zeros(len(pred_boxes), bool)
    if len(truth_boxes) == 0 or len(pred_boxes) == 0:
        return hits
    ious = iou_matrix(pred_boxes, truth_boxes)
    taken = np.zeros(len(truth_boxes), bool)
    for i in np.argsort(-pred_scores, kind="stable"):
        candidates = np.where(~taken & (ious[i] >= threshold))[0]
        if len(candidates):
            j = candidates[np.argmax(ious[i, candidates])]
            taken[j] = True
            hits[i] = True
    return hits
