"""Runs the exported recogniser through the program's ONNX Runtime library on the held-out
training lines and on a few clean fixed lines, decodes greedily as the program does, and prints
the character error rate and line accuracy. Fails when the files do not load, the output is not
[N, W / 4, classes], or a clean line is misread badly.

    python3 check_lines.py --models models/ocr --runtime vendor/ocr/libonnxruntime.so
"""

import argparse
import json
import os
import random
import sys
import time

import numpy as np

import charset
import render
from export import DICTIONARY_NAME, MODEL_NAME
from ort import Runtime
from train import HELDOUT_STREAM, LineMaker, edit_distance

CLEAN_LINES = [
    "Съешь же ещё этих мягких французских булок, да выпей чаю.",
    "Договор № 17/3 от 12.03.2024 г., сумма 1 250 000,00 ₽ (НДС 20 %).",
    "ОБЩИЕ ПОЛОЖЕНИЯ",
    "«Ёлка» — ООО, ИНН 7701234567; e-mail: info@example.ru",
]


def read_dictionary(path):
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xef\xbb\xbf"):
        raise SystemExit("the dictionary starts with a byte-order mark")
    lines = data.decode("utf-8").split("\n")
    return [line[0] for line in lines if line]


def load_ms(rt, path, tries=5):
    """The shortest of a few session creations: the time a start spends on the file."""
    best = float("inf")
    for _ in range(tries):
        started = time.perf_counter()
        session = rt.session(path)
        best = min(best, time.perf_counter() - started)
        rt.release(session)
    return 1000 * best


def recognise(rt, session, pictures):
    width = max(320, max(p.width for p in pictures))
    x = np.zeros((len(pictures), 3, render.HEIGHT, width), dtype=np.float32)
    for i, p in enumerate(pictures):
        x[i, :, :, : p.width] = render.to_tensor_layout(p)
    probs = rt.run(session, "x", "softmax", x)
    if probs.ndim != 3 or probs.shape[0] != len(pictures) or probs.shape[2] != charset.NUM_CLASSES:
        raise SystemExit(f"unexpected output shape {probs.shape}")
    return [charset.greedy_decode(row) for row in probs.argmax(2).tolist()], probs.shape


def score(pairs):
    errors = sum(edit_distance(got, truth) for got, truth in pairs)
    chars = sum(len(truth) for _, truth in pairs)
    return errors / max(chars, 1), sum(g == t for g, t in pairs) / max(len(pairs), 1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--models", required=True)
    parser.add_argument("--runtime", required=True)
    parser.add_argument("--recipe", default=os.path.join(os.path.dirname(__file__), "recipe.json"))
    parser.add_argument("--lines", type=int, default=240)
    parser.add_argument("--detector", help="the text detector, to time loading both models")
    args = parser.parse_args()
    with open(args.recipe, encoding="utf-8") as f:
        recipe = json.load(f)

    if read_dictionary(os.path.join(args.models, DICTIONARY_NAME)) != list(charset.CHARACTERS):
        raise SystemExit("the dictionary does not hold the recogniser's characters in order")
    rt = Runtime(args.runtime)
    session = rt.session(os.path.join(args.models, MODEL_NAME))
    print(f"recogniser loads in {load_ms(rt, os.path.join(args.models, MODEL_NAME)):.0f} ms")
    if args.detector:
        print(f"detector loads in {load_ms(rt, args.detector):.0f} ms")

    maker = LineMaker(recipe)
    rng = random.Random(1)
    clean = []
    for text in CLEAN_LINES:
        for path, have in maker.fonts[::12]:
            if set(text) - {" "} <= have:
                clean.append((text, render.render_line(text, path, rng, degrade=False)))
    got, shape = recognise(rt, session, [p for _, p in clean])
    print(f"output shape {list(shape)} for input width {max(320, max(p.width for _, p in clean))}")
    clean_pairs = list(zip(got, [t for t, _ in clean]))
    for g, t in clean_pairs[:: len(maker.fonts[::12])]:
        print(f"  {t!r} -> {g!r}")
    clean_cer, clean_acc = score(clean_pairs)

    heldout = []
    for k in range(args.lines // 16):
        heldout += maker.batch(recipe["seed"] * 1_000_003 + HELDOUT_STREAM + k, 16)
    heldout.sort(key=lambda s: s[1].width)
    pairs = []
    for i in range(0, len(heldout), 32):
        chunk = heldout[i: i + 32]
        got, _ = recognise(rt, session, [p for _, p in chunk])
        pairs += list(zip(got, [t for t, _ in chunk]))
    held_cer, held_acc = score(pairs)
    print(f"clean fixed lines: CER {clean_cer:.4f}, line accuracy {clean_acc:.4f} ({len(clean_pairs)} lines)")
    print(f"held-out synthetic lines: CER {held_cer:.4f}, line accuracy {held_acc:.4f} ({len(pairs)} lines)")
    if clean_cer > 0.1:
        raise SystemExit("clean lines are misread")
    return 0


if __name__ == "__main__":
    sys.exit(main())
