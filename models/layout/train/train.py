"""Trains the layout detector on the pages of make_data.py, keeps the best checkpoint by the mean
F1 score (IoU 0.5) of a held-out share of those documents, and resumes from its last checkpoint
when started again. The page listing is read again at every pass, so training can start while
make_data.py is still drawing pages. When the held-out share grows with the pages, the best checkpoint
is scored again on it, so that "best" always compares scores of the same pages.

    python3 train.py --recipe recipe-first.json --data build/layout-model/data --out build/layout-model
    python3 train.py --recipe recipe.json --init build/layout-model/best.pt --data build/layout-model/data \
        --out build/layout-model-v2

The first run trains the recipe's network from scratch; the second grows the first run's best network
(model.grow) and trains it on.
"""

import argparse
import json
import math
import os
import random
import time
import zlib
from pathlib import Path

import numpy as np
import torch
from PIL import Image, ImageFilter
from torch.nn import functional as F
from torch.utils.data import DataLoader, Dataset

import classes
import decode
from model import STRIDE, LayoutNet, boxes_from_distances, grow, parameter_count
from targets import make_targets


def is_heldout(document, every):
    return zlib.crc32(document.encode()) % every == 0


def read_listing(data, every, heldout):
    entries = []
    for listing in sorted(Path(data).glob("pages-*.jsonl")):
        for line in listing.read_text(encoding="utf-8").splitlines():
            try:
                e = json.loads(line)
            except json.JSONDecodeError:
                continue  # a line being written
            if is_heldout(e["document"], every) == heldout:
                entries.append(e)
    entries.sort(key=lambda e: e["file"])
    return entries


def load_picture(data, entry):
    with Image.open(Path(data) / "pages" / entry["file"]) as img:
        return np.asarray(img.convert("RGB"), np.uint8)


def jitter(img, boxes, rng):
    """Light changes on top of the stored degradation: contrast and brightness, some blur or grain,
    and now and then a page scanned with other margins (scaled and shifted, paper around it)."""
    if rng.random() < 0.15:
        img = np.asarray(Image.fromarray(img).filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 0.9))))
    a = img.astype(np.float32)
    if rng.random() < 0.5:
        a = (a - 128) * rng.uniform(0.8, 1.15) + 128 + rng.uniform(-20, 15)
    if rng.random() < 0.2:
        a = a + np.random.default_rng(rng.getrandbits(32)).normal(0, rng.uniform(3, 10), a.shape[:2])[..., None]
    if rng.random() < 0.25:
        s = rng.uniform(0.85, 1.0)
        sx, sy = min(1.0, s * rng.uniform(0.95, 1.05)), s
        size = img.shape[0]
        dx, dy = rng.uniform(0, size * (1 - sx)), rng.uniform(0, size * (1 - sy))
        paper = float(np.median(a[:8]))
        pic = Image.fromarray(np.clip(a, 0, 255).astype(np.uint8)).resize(
            (max(1, int(size * sx)), max(1, int(size * sy))), Image.BICUBIC)
        canvas = np.full_like(a, paper)
        canvas[int(dy):int(dy) + pic.height, int(dx):int(dx) + pic.width] = np.asarray(pic, np.float32)
        a = canvas
        boxes = [[c, x0 * sx + int(dx), y0 * sy + int(dy), x1 * sx + int(dx), y1 * sy + int(dy)]
                 for c, x0, y0, x1, y1 in boxes]
    return np.clip(a, 0, 255).astype(np.uint8), boxes


class Pages(Dataset):
    def __init__(self, data, entries, seed, augment):
        self.data, self.entries, self.seed, self.augment = data, entries, seed, augment

    def __len__(self):
        return len(self.entries)

    def __getitem__(self, i):
        entry = self.entries[i]
        img = load_picture(self.data, entry)
        boxes = entry["boxes"]
        if self.augment:
            img, boxes = jitter(img, boxes, random.Random(f"{self.seed}:{entry['file']}:{time.time_ns()}"))
        heat, box_target, box_weight = make_targets(boxes, len(classes.NAMES))
        x = torch.from_numpy(img).permute(2, 0, 1).float() / 255.0
        return x, torch.from_numpy(heat), torch.from_numpy(box_target), torch.from_numpy(box_weight)


def focal_loss(logits, target, class_weights=None):
    """The heat-map focal loss: positives at the centre cells, negatives weighted by (1 - target)^4;
    each class's map counted class_weights times (a tensor [C], or every class once)."""
    p = torch.sigmoid(logits).clamp(1e-4, 1 - 1e-4)
    pos = target.eq(1).float()
    neg = 1 - pos
    pos_loss = torch.log(p) * (1 - p) ** 2 * pos
    neg_loss = torch.log(1 - p) * p ** 2 * (1 - target) ** 4 * neg
    if class_weights is not None:
        pos_loss = pos_loss * class_weights.view(1, -1, 1, 1)
        neg_loss = neg_loss * class_weights.view(1, -1, 1, 1)
    n = pos.sum().clamp(min=1)
    return -(pos_loss.sum() + neg_loss.sum()) / n


def giou_loss(dist, box_target, box_weight):
    pred = boxes_from_distances(dist)
    mask = box_weight > 0
    if not mask.any():
        return dist.sum() * 0
    p = pred.permute(0, 2, 3, 1)[mask]
    t = box_target.permute(0, 2, 3, 1)[mask]
    w = box_weight[mask]
    ix0, iy0 = torch.max(p[:, 0], t[:, 0]), torch.max(p[:, 1], t[:, 1])
    ix1, iy1 = torch.min(p[:, 2], t[:, 2]), torch.min(p[:, 3], t[:, 3])
    inter = (ix1 - ix0).clamp(min=0) * (iy1 - iy0).clamp(min=0)
    ap = (p[:, 2] - p[:, 0]).clamp(min=0) * (p[:, 3] - p[:, 1]).clamp(min=0)
    at = (t[:, 2] - t[:, 0]) * (t[:, 3] - t[:, 1])
    union = ap + at - inter + 1e-6
    ex0, ey0 = torch.min(p[:, 0], t[:, 0]), torch.min(p[:, 1], t[:, 1])
    ex1, ey1 = torch.max(p[:, 2], t[:, 2]), torch.max(p[:, 3], t[:, 3])
    enclose = (ex1 - ex0) * (ey1 - ey0) + 1e-6
    giou = inter / union - (enclose - union) / enclose
    return ((1 - giou) * w).sum() / w.sum().clamp(min=1e-6)


def side_loss(dist, box_target, box_weight):
    """Mean absolute error of the four sides, in cells, over the box cells: GIoU barely tells a box
    from one a few pixels off on a large block, and the program wants the sides within a few points."""
    pred = boxes_from_distances(dist)
    mask = box_weight > 0
    if not mask.any():
        return dist.sum() * 0
    error = (pred - box_target).abs().permute(0, 2, 3, 1)[mask].mean(1) / STRIDE
    w = box_weight[mask]
    return (error * w).sum() / w.sum().clamp(min=1e-6)


def predict(model, x):
    with torch.no_grad():
        heat, dist = model(x.contiguous(memory_format=torch.channels_last))
        scores, cls, boxes = decode.peaks(heat.float(), dist.float())
    return scores.numpy(), cls.numpy(), boxes.numpy()


def evaluate(model, data, entries, batch_size, thresholds=np.arange(0.05, 0.96, 0.05)):
    """Per class and threshold: true positives, predictions and true boxes, over held-out pages."""
    model.eval()
    c = len(classes.NAMES)
    tp = np.zeros((c, len(thresholds)))
    npred = np.zeros((c, len(thresholds)))
    ntrue = np.zeros(c)
    for start in range(0, len(entries), batch_size):
        chunk = entries[start:start + batch_size]
        x = torch.stack([torch.from_numpy(load_picture(data, e)).permute(2, 0, 1).float() / 255.0 for e in chunk])
        scores, cls, boxes = predict(model, x)
        for k, e in enumerate(chunk):
            truth = np.array([b[1:] for b in e["boxes"]], np.float32).reshape(-1, 4)
            truth_cls = np.array([b[0] for b in e["boxes"]], int)
            for ci in range(c):
                ntrue[ci] += (truth_cls == ci).sum()
            for ti, t in enumerate(thresholds):
                keep = scores[k] >= t
                s, cl, bx = scores[k][keep], cls[k][keep], boxes[k][keep]
                kept = decode.layout_suppression(s, cl, bx)
                s, cl, bx = s[kept], cl[kept], bx[kept]
                for ci in range(c):
                    sel = cl == ci
                    hits = decode.match(bx[sel], s[sel], truth[truth_cls == ci])
                    tp[ci, ti] += hits.sum()
                    npred[ci, ti] += sel.sum()
    model.train()
    return thresholds, tp, npred, ntrue


def summarise(thresholds, tp, npred, ntrue):
    """Best threshold per class with its precision, recall and F1."""
    out = {}
    for ci, name in enumerate(classes.NAMES):
        precision = tp[ci] / np.maximum(npred[ci], 1)
        recall = tp[ci] / max(ntrue[ci], 1)
        f1 = 2 * precision * recall / np.maximum(precision + recall, 1e-9)
        best = int(np.argmax(f1))
        out[name] = {"threshold": float(thresholds[best]), "precision": float(precision[best]),
                     "recall": float(recall[best]), "f1": float(f1[best]), "count": int(ntrue[ci])}
    return out


def mean_f1(summary):
    return float(np.mean([v["f1"] for v in summary.values() if v["count"] > 0]))


def class_weights(recipe):
    """The recipe's "class_weights" ({class name: weight}, the others 1) as a tensor, or None."""
    given = recipe.get("class_weights")
    if not given:
        return None
    unknown = set(given) - set(classes.NAMES)
    if unknown:
        raise ValueError(f"class_weights: no such class {sorted(unknown)}")
    return torch.tensor([float(given.get(name, 1.0)) for name in classes.NAMES])


def learning_rate(recipe, step):
    if step < recipe["warmup_steps"]:
        return recipe["learning_rate"] * (step + 1) / recipe["warmup_steps"]
    t = min(1.0, (step - recipe["warmup_steps"]) / max(1, recipe["max_steps"] - recipe["warmup_steps"]))
    return recipe["learning_rate"] * (0.02 + 0.98 * 0.5 * (1 + math.cos(math.pi * t)))


def rescore_best(out, data, heldout, recipe):
    """The best checkpoint's score on the present held-out pages (its record updated to them)."""
    saved = torch.load(out / "best.pt")
    model = LayoutNet.from_recipe(len(classes.NAMES), recipe).to(memory_format=torch.channels_last)
    model.load_state_dict(saved["model"])
    summary = summarise(*evaluate(model, data, heldout, recipe["batch_size"]))
    score = mean_f1(summary)
    (out / "best.json").write_text(json.dumps({"step": saved["step"], "score": score, "classes": summary,
                                               "heldout_pages": len(heldout)}, indent=1))
    return score


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--recipe", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--init", help="a checkpoint whose network this run grows (used when it starts afresh)")
    args = parser.parse_args()
    recipe = json.loads(Path(args.recipe).read_text())
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    torch.set_num_threads(recipe["threads"])
    torch.manual_seed(recipe["seed"])
    model = LayoutNet.from_recipe(len(classes.NAMES), recipe).to(memory_format=torch.channels_last)
    optimiser = torch.optim.AdamW(model.parameters(), lr=recipe["learning_rate"], weight_decay=recipe["weight_decay"])
    step, best, spent, stale, scored_on = 0, -1.0, 0.0, 0, 0  # scored_on: held-out pages of the best score
    last = out / "last.pt"
    if last.exists():
        state = torch.load(last)
        model.load_state_dict(state["model"])
        optimiser.load_state_dict(state["optimiser"])
        step, best, spent, stale = state["step"], state["best"], state["spent"], state["stale"]
        scored_on = state.get("scored_on", 0)
        print(f"resumed at step {step}, best {best:.4f}, {spent / 60:.1f} minutes spent", flush=True)
    elif args.init:
        grown = grow(model, torch.load(args.init)["model"])
        print(f"grown from {args.init}: {len(grown)} new tensors", flush=True)
    print(f"{parameter_count(model)} parameters", flush=True)
    heldout = read_listing(args.data, recipe["heldout_every"], True)[: recipe["heldout_pages"]]
    weights = class_weights(recipe)

    def save(path):
        torch.save({"model": model.state_dict(), "optimiser": optimiser.state_dict(), "step": step, "best": best,
                    "spent": spent, "stale": stale, "scored_on": scored_on, "recipe": recipe}, path)

    started, last_save = time.time() - spent, time.time()
    finished = step >= recipe["max_steps"]
    model.train()
    while not finished:
        entries = read_listing(args.data, recipe["heldout_every"], False)
        if len(heldout) < recipe["heldout_pages"]:
            heldout = read_listing(args.data, recipe["heldout_every"], True)[: recipe["heldout_pages"]]
        generator = torch.Generator().manual_seed(recipe["seed"] + step)
        loader = DataLoader(Pages(args.data, entries, recipe["seed"], True), batch_size=recipe["batch_size"],
                            shuffle=True, generator=generator, num_workers=recipe["loader_workers"], drop_last=True,
                            persistent_workers=False)
        print(f"pass over {len(entries)} pages ({len(heldout)} held out)", flush=True)
        for x, heat, box_target, box_weight in loader:
            for group in optimiser.param_groups:
                group["lr"] = learning_rate(recipe, step)
            with torch.autocast("cpu", dtype=torch.bfloat16, enabled=recipe["bf16"]):
                heat_logits, dist = model(x.contiguous(memory_format=torch.channels_last))
            heat_loss = focal_loss(heat_logits.float(), heat, weights)
            box_loss = giou_loss(dist.float(), box_target, box_weight)
            sides = side_loss(dist.float(), box_target, box_weight)
            loss = heat_loss + recipe["box_weight"] * box_loss + recipe.get("side_weight", 0.0) * sides
            optimiser.zero_grad(set_to_none=True)
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 10.0)
            optimiser.step()
            step += 1
            spent = time.time() - started
            if step % 20 == 0:
                print(f"step {step} loss {loss.item():.4f} heat {heat_loss.item():.4f} box {box_loss.item():.4f} "
                      f"sides {sides.item():.4f} lr {learning_rate(recipe, step):.5f} {spent / 60:.1f} min", flush=True)
            if step % recipe["eval_every_steps"] == 0 and heldout:
                if scored_on and scored_on != len(heldout) and (out / "best.pt").exists():
                    best = rescore_best(out, args.data, heldout, recipe)
                    print(f"held-out pages now {len(heldout)}: best checkpoint scores {best:.4f} on them", flush=True)
                scored_on = len(heldout)
                summary = summarise(*evaluate(model, args.data, heldout, recipe["batch_size"]))
                score = mean_f1(summary)
                print(f"eval step {step}: mean F1 {score:.4f} " + " ".join(
                    f"{k}={v['f1']:.2f}@{v['threshold']:.2f}" for k, v in summary.items()), flush=True)
                if score > best:
                    best, stale = score, 0
                    save(out / "best.pt")
                    (out / "best.json").write_text(json.dumps({"step": step, "score": score, "classes": summary,
                                                               "heldout_pages": len(heldout)}, indent=1))
                else:
                    stale += 1
                save(last)
                last_save = time.time()
                if stale >= recipe["early_stop_evals"]:
                    print("no better held-out score for a while: stopping", flush=True)
                    finished = True
            if time.time() - last_save > recipe["checkpoint_minutes"] * 60:
                save(last)
                last_save = time.time()
            if step >= recipe["max_steps"] or spent > recipe["time_budget_minutes"] * 60:
                finished = True
            if finished:
                break
    save(last)
    print(f"done at step {step}, best mean F1 {best:.4f}", flush=True)


if __name__ == "__main__":
    main()
