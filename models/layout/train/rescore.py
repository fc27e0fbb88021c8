"""Scores a checkpoint on the held-out share of the training documents, all of its pages or the
first --pages of them, and writes the record export.py takes its thresholds from (as best.json).

The run scores its checkpoints on the first pages of the share in file order, which are mostly
Writer pages ("styled" sorts before "train"); the whole share holds both producers' pages, so the
thresholds read from it fit both.

    python3 rescore.py --checkpoint build/layout-model-v4/best.pt --data build/layout-model-v4/data \
        --out build/layout-model-v4/best-all.json
"""

import argparse
import json
from pathlib import Path

import torch

import classes
from model import LayoutNet
from train import evaluate, mean_f1, read_listing, summarise


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--checkpoint", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--pages", type=int, default=0, help="the first pages of the share only (0: all)")
    parser.add_argument("--threads", type=int, default=2)
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    saved = torch.load(args.checkpoint)
    recipe = saved["recipe"]
    heldout = read_listing(args.data, recipe["heldout_every"], True)
    if args.pages:
        heldout = heldout[: args.pages]
    model = LayoutNet.from_recipe(len(classes.NAMES), recipe).to(memory_format=torch.channels_last)
    model.load_state_dict(saved["model"])
    summary = summarise(*evaluate(model, args.data, heldout, recipe["batch_size"]))
    score = mean_f1(summary)
    Path(args.out).write_text(json.dumps({"step": saved["step"], "score": score, "classes": summary,
                                          "heldout_pages": len(heldout)}, indent=1))
    print(f"step {saved['step']}: mean F1 {score:.4f} on {len(heldout)} held-out pages; " + " ".join(
        f"{k}={v['f1']:.2f}@{v['threshold']:.2f}" for k, v in summary.items()))


if __name__ == "__main__":
    main()
