"""Trains the recogniser on lines rendered on the fly, keeps the best checkpoint by the character
error rate of a fixed held-out set, stops early when that stops improving, and resumes from its
last checkpoint when started again.

    python3 train.py --recipe recipe.json --out build/model
"""

import argparse
import json
import math
import os
import random
import sys
import time

import torch
from torch import nn
from torch.utils.data import DataLoader, IterableDataset, get_worker_info

import charset
import render
import textgen
from model import from_recipe
import warm_start

HELDOUT_STREAM = 7_777_777  # seeds of the held-out lines lie far from the training steps'


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        prev, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            prev, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, prev + (ca != cb))
    return row[-1]


class LineMaker:
    """Text, face and picture of one line; all randomness from the given generator."""

    def __init__(self, recipe):
        self.recipe = recipe
        self.vocab = textgen.Vocabulary()
        self.fonts = render.find_fonts()

    def _text(self, rng, have, max_words):
        text = textgen.make_line(self.vocab, rng, max_words)
        return " ".join("".join(ch for ch in text if ch in have or ch == " ").split())

    def sample(self, rng, max_words, clean_fraction):
        clean = rng.random() < clean_fraction
        for _ in range(20):
            path, have = rng.choice(self.fonts)
            words = self._text(rng, have, max_words).split(" ")
            # Lines above and below, which the detector's box reaches into on most pages.
            neighbours = tuple(self._text(rng, have, 12) if rng.random() < self.recipe["neighbour_fraction"]
                               else "" for _ in range(2))
            while words and words[0]:
                picture = render.render_line(" ".join(words), path, rng, degrade=not clean,
                                             neighbours=neighbours)
                if picture is not None and picture.width <= self.recipe["max_width"]:
                    return " ".join(words), picture
                words = words[: len(words) // 2] if len(words) > 1 else []
        raise RuntimeError("no line could be rendered")

    def batch(self, seed, size, step=None):
        """Lines of one batch; the first steps get short, mostly clean lines, which lets the
        CTC alignment start sooner."""
        rng = random.Random(seed)
        easy = step is not None and step < self.recipe["easy_steps"]
        max_words = rng.choice([1, 2, 3] if easy else self.recipe["max_words_choices"])
        clean_fraction = 0.5 if easy else self.recipe["clean_fraction"]
        return [self.sample(rng, max_words, clean_fraction) for _ in range(size)]


def collate(samples, min_width):
    """Zero-padded input tensor as the program builds it, and the CTC targets."""
    width = max(min_width, max(p.width for _, p in samples))
    width = (width + 3) // 4 * 4
    x = torch.zeros(len(samples), 3, render.HEIGHT, width)
    targets, lengths = [], []
    for i, (text, picture) in enumerate(samples):
        x[i, :, :, : picture.width] = torch.from_numpy(render.to_tensor_layout(picture))
        targets += charset.encode(text)
        lengths.append(len(text))
    return x, torch.tensor(targets, dtype=torch.long), torch.tensor(lengths, dtype=torch.long), \
        [t for t, _ in samples]


class TrainingBatches(IterableDataset):
    """Batch k is made from seed (seed, k) alone, so a resumed run sees the same data."""

    def __init__(self, recipe, start_step):
        self.recipe, self.start_step = recipe, start_step

    def __iter__(self):
        info = get_worker_info()
        wid, nw = (info.id, info.num_workers) if info else (0, 1)
        maker = LineMaker(self.recipe)
        r = self.recipe
        for step in range(self.start_step + wid, r["max_steps"], nw):
            yield collate(maker.batch(r["seed"] * 1_000_003 + step, r["batch_size"], step),
                          r["min_width"])


def heldout_set(recipe):
    maker = LineMaker(recipe)
    lines = []
    for k in range(recipe["heldout_lines"] // 16):
        lines += maker.batch(recipe["seed"] * 1_000_003 + HELDOUT_STREAM + k, 16)
    lines.sort(key=lambda s: s[1].width)
    return [collate(lines[i: i + 48], recipe["min_width"]) for i in range(0, len(lines), 48)]


def evaluate(model, batches, frozen_norms=False):
    model.eval()
    errors = chars = exact = count = 0
    with torch.no_grad():
        for x, _, _, texts in batches:
            classes = model(x).argmax(2)
            for row, truth in zip(classes.tolist(), texts):
                got = charset.greedy_decode(row)
                errors += edit_distance(got, truth)
                chars += len(truth)
                exact += got == truth
                count += 1
    model.train()
    if frozen_norms:
        warm_start.freeze_batch_norm(model)
    return errors / max(chars, 1), exact / max(count, 1)


def learning_rate(recipe, step, first_step=0):
    """Warm-up, then a cosine to 3 % of the base rate at the step limit. A run started from an
    exported model at `first_step` (a fine-tuning recipe, with its own lower rate) has its own
    warm-up from its fresh optimiser state and its own cosine from there to the step limit."""
    base, warm, total = recipe["learning_rate"], recipe["warmup_steps"], recipe["max_steps"]
    if step < first_step + warm:
        return base * (step - first_step + 1) / warm
    progress = min(1.0, (step - first_step - warm) / max(1, total - first_step - warm))
    return base * (0.03 + 0.97 * 0.5 * (1 + math.cos(math.pi * progress)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--recipe", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--warm-start", help="start from this exported recogniser")
    parser.add_argument("--warm-start-step", type=int, default=0,
                        help="the training step the exported recogniser was taken at")
    args = parser.parse_args()
    with open(args.recipe, encoding="utf-8") as f:
        recipe = json.load(f)
    os.makedirs(args.out, exist_ok=True)
    last_path, best_path = os.path.join(args.out, "last.pt"), os.path.join(args.out, "best.pt")

    torch.manual_seed(recipe["seed"])
    torch.set_num_threads(recipe["threads"])
    model = from_recipe(charset.NUM_CLASSES, recipe)
    optimiser = torch.optim.AdamW(model.parameters(), lr=recipe["learning_rate"],
                                  weight_decay=recipe["weight_decay"])
    state = {"step": 0, "best_cer": float("inf"), "best_step": -1, "evals_since_best": 0,
             "seconds": 0.0}
    if os.path.exists(last_path):
        saved = torch.load(last_path)
        model.load_state_dict(saved["model"])
        optimiser.load_state_dict(saved["optimiser"])
        state = saved["state"]
        if state.get("warm_start"):
            warm_start.freeze_batch_norm(model)
        print(f"resuming at step {state['step']} (best CER {state['best_cer']:.4f} at step "
              f"{state['best_step']}, {state['seconds'] / 60:.1f} min trained)", flush=True)
    elif args.warm_start:
        warm_start.load_exported(model, args.warm_start)
        warm_start.freeze_batch_norm(model)
        state.update(step=args.warm_start_step, warm_start=args.warm_start,
                     first_step=args.warm_start_step)
        print(f"starting from {args.warm_start} at step {args.warm_start_step}", flush=True)
    if state.get("finished") == "step limit" and state["step"] < recipe["max_steps"]:
        state["finished"] = None  # the recipe's step limit was raised: train on
        state["evals_since_best"] = 0
    if state.get("finished"):
        print(f"training already finished ({state['finished']}); best held-out CER "
              f"{state['best_cer']:.4f} at step {state['best_step']}", flush=True)
        return 0
    print(f"model: {sum(p.numel() for p in model.parameters())} parameters, "
          f"{charset.NUM_CLASSES} classes", flush=True)

    heldout = heldout_set(recipe)
    print(f"held-out set: {sum(len(b[3]) for b in heldout)} lines", flush=True)
    if state.get("warm_start") and state["best_step"] < 0:
        cer, line_acc = evaluate(model, heldout, True)
        state.update(best_cer=cer, best_step=state["step"])
        print(f"held-out at the start: CER {cer:.4f} line accuracy {line_acc:.4f}", flush=True)
    loader = DataLoader(TrainingBatches(recipe, state["step"]), batch_size=None,
                        num_workers=recipe["loader_workers"], prefetch_factor=4,
                        persistent_workers=False)
    ctc = nn.CTCLoss(blank=charset.BLANK, zero_infinity=True)

    def save_last():
        torch.save({"model": model.state_dict(), "optimiser": optimiser.state_dict(),
                    "state": state, "recipe": recipe}, last_path + ".part")
        os.replace(last_path + ".part", last_path)

    started = time.time() - state["seconds"]
    last_save = time.time()
    running, window_start = 0.0, time.time()
    stop_reason = "step limit"
    for x, targets, target_lengths, _ in loader:
        step = state["step"]
        for group in optimiser.param_groups:
            group["lr"] = learning_rate(recipe, step, state.get("first_step", 0))
        with torch.autocast("cpu", dtype=torch.bfloat16, enabled=recipe["bf16"]):
            logits = model(x)
        log_probs = logits.float().log_softmax(2).permute(1, 0, 2)
        input_lengths = torch.full((x.shape[0],), log_probs.shape[0], dtype=torch.long)
        loss = ctc(log_probs, targets, input_lengths, target_lengths)
        optimiser.zero_grad(set_to_none=True)
        loss.backward()
        nn.utils.clip_grad_norm_(model.parameters(), 5.0)
        optimiser.step()
        state["step"] = step + 1
        state["seconds"] = time.time() - started
        running += loss.item()

        if state["step"] % 20 == 0:
            rate = learning_rate(recipe, step, state.get("first_step", 0))
            per_step = (time.time() - window_start) / 20
            print(f"step {state['step']} loss {running / 20:.3f} lr {rate:.5f} "
                  f"{per_step:.2f} s/step width {x.shape[3]} elapsed {state['seconds'] / 60:.1f} min",
                  flush=True)
            running, window_start = 0.0, time.time()
        if state["step"] % recipe["eval_every_steps"] == 0 or state["step"] == recipe["max_steps"]:
            cer, line_acc = evaluate(model, heldout, bool(state.get("warm_start")))
            improved = cer < state["best_cer"]
            if improved:
                state.update(best_cer=cer, best_step=state["step"], evals_since_best=0)
                torch.save({"model": model.state_dict(), "step": state["step"], "cer": cer,
                            "line_accuracy": line_acc, "recipe": recipe}, best_path + ".part")
                os.replace(best_path + ".part", best_path)
            else:
                state["evals_since_best"] += 1
            print(f"held-out step {state['step']}: CER {cer:.4f} line accuracy {line_acc:.4f}"
                  f"{' (best)' if improved else ''}", flush=True)
            save_last()
            last_save = time.time()
            if state["evals_since_best"] >= recipe["early_stop_evals"]:
                stop_reason = "no improvement on the held-out set"
                break
        if time.time() - last_save > recipe["checkpoint_minutes"] * 60:
            save_last()
            last_save = time.time()
        if state["seconds"] > recipe["time_budget_minutes"] * 60:
            stop_reason = "time budget"
            break
    state["finished"] = stop_reason
    save_last()
    print(f"training stopped ({stop_reason}) at step {state['step']} after "
          f"{state['seconds'] / 60:.1f} min; best held-out CER {state['best_cer']:.4f} at step "
          f"{state['best_step']}", flush=True)


if __name__ == "__main__":
    sys.exit(main())
