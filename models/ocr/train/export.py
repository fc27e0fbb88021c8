"""Exports a training checkpoint as the program's recogniser: ONNX with input "x" float32
[N, 3, 48, W] and output "softmax" [N, W / 4, C], batch and width free, beside its dictionary.

    python3 export.py --checkpoint build/model/best.pt --out models/ocr
"""

import argparse
import os

import onnx
import torch

import charset
from model import WithSoftmax, from_recipe

MODEL_NAME = "cyrillic_pp-ocrv5_mobile_rec.onnx"
DICTIONARY_NAME = "ppocrv5_cyrillic_dict.txt"
OPSET = 17


def export(checkpoint_path, out_dir):
    saved = torch.load(checkpoint_path)
    crnn = from_recipe(charset.NUM_CLASSES, saved["recipe"])
    crnn.load_state_dict(saved["model"])
    net = WithSoftmax(crnn).eval()
    target = os.path.join(out_dir, MODEL_NAME)
    part = target + ".part"
    with torch.no_grad():
        torch.onnx.export(net, torch.zeros(1, 3, 48, 320), part, input_names=["x"],
                          output_names=["softmax"], opset_version=OPSET, do_constant_folding=True,
                          dynamic_axes={"x": {0: "batch", 3: "width"},
                                        "softmax": {0: "batch", 1: "time"}})
    proto = onnx.load(part)
    onnx.checker.check_model(proto)
    proto.doc_string = (f"Cyrillic text line recogniser, CTC over {charset.NUM_CLASSES} classes "
                        f"(blank, {DICTIONARY_NAME}, space); training step {saved['step']}, "
                        f"held-out CER {saved['cer']:.4f}")
    onnx.save(proto, part)
    os.replace(part, target)
    charset.write_dictionary(os.path.join(out_dir, DICTIONARY_NAME))
    print(f"exported step {saved['step']} (held-out CER {saved['cer']:.4f}, line accuracy "
          f"{saved['line_accuracy']:.4f}) to {target}, {os.path.getsize(target)} bytes")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--checkpoint", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    export(args.checkpoint, args.out)


if __name__ == "__main__":
    main()
