"""Exports a training checkpoint as the program's page layout model, in the interface of the
catalogue's "pp-doclayout-l" (23 classes, input 640 x 640):

- inputs "image", float32 [N, 3, 640, 640], red, green, blue, each byte / 255 (the program's
  PP-DocLayout pre-processing), and "scale_factor", float32 [N, 2], the input size over the
  picture's size, height then width;
- output "fetch_name_0", float32 [N * 100, 6]: per picture its 100 best blocks, best first, as
  class id (of the catalogue's label table), score, x0, y0, x1, y1 in pixels of the picture, the
  sides brought to the page's ink (refine.py).

Each class's score is calibrated so that the program's fixed threshold 0.5 falls where the class's
held-out F1 score is best: the threshold t found in training maps to 0.5, scores below t to
0 .. 0.5 and above it to 0.5 .. 1, linearly.

    python3 export.py --checkpoint build/layout-model/best.pt --calibration build/layout-model/best.json \
        --out models/layout/pp-doclayout-l.onnx
"""

import argparse
import json
import os

import onnx
import torch
from torch import nn

import classes
import decode
import refine
from model import LayoutNet

OPSET = 17


class Exported(nn.Module):
    def __init__(self, net, thresholds, snap=True):
        super().__init__()
        self.net = net
        self.snap = snap
        self.register_buffer("model_ids", torch.tensor(classes.MODEL_IDS, dtype=torch.float32))
        self.register_buffer("thresholds", torch.tensor(thresholds, dtype=torch.float32))

    def forward(self, image, scale_factor):
        heat, dist = self.net(image)
        scores, cls, boxes = decode.peaks(heat, dist)
        if self.snap:
            boxes = refine.snap_to_ink(image, boxes, cls)
        t = self.thresholds[cls]
        calibrated = torch.where(scores < t, 0.5 * scores / t, 0.5 + 0.5 * (scores - t) / (1 - t))
        sy = scale_factor[:, 0:1]
        sx = scale_factor[:, 1:2]
        x0, y0 = boxes[..., 0] / sx, boxes[..., 1] / sy
        x1, y1 = boxes[..., 2] / sx, boxes[..., 3] / sy
        rows = torch.stack([self.model_ids[cls], calibrated, x0, y0, x1, y1], -1)
        return rows.reshape(-1, 6)


def fuse(net):
    """Folds every batch normalisation into the convolution before it."""
    for module in net.modules():
        for name, child in list(module.named_children()):
            if isinstance(child, nn.Sequential):
                layers = list(child)
                for i in range(len(layers) - 1):
                    if isinstance(layers[i], nn.Conv2d) and isinstance(layers[i + 1], nn.BatchNorm2d):
                        conv, bn = layers[i], layers[i + 1]
                        fused = torch.nn.utils.fusion.fuse_conv_bn_eval(conv, bn)
                        child[i] = fused
                        child[i + 1] = nn.Identity()
    return net


def export(checkpoint, calibration, target, snap=True):
    saved = torch.load(checkpoint)
    net = LayoutNet.from_recipe(len(classes.NAMES), saved["recipe"])
    net.load_state_dict(saved["model"])
    net = fuse(net.eval())
    summary = json.loads(open(calibration, encoding="utf-8").read())
    thresholds = [min(0.95, max(0.05, summary["classes"][name]["threshold"])) for name in classes.NAMES]
    model = Exported(net, thresholds, snap).eval()
    part = target + ".part"
    size = classes.INPUT_SIZE
    with torch.no_grad():
        torch.onnx.export(model, (torch.zeros(1, 3, size, size), torch.ones(1, 2)), part,
                          input_names=["image", "scale_factor"], output_names=["fetch_name_0"],
                          opset_version=OPSET, do_constant_folding=True,
                          dynamic_axes={"image": {0: "batch"}, "scale_factor": {0: "batch"},
                                        "fetch_name_0": {0: "rows"}})
    proto = onnx.load(part)
    onnx.checker.check_model(proto)
    proto.doc_string = (f"Page layout detector in the interface of pp-doclayout-l; training step {saved['step']}, "
                        f"held-out mean F1 {summary['score']:.4f}")
    onnx.save(proto, part)
    os.replace(part, target)
    print(f"exported step {saved['step']} (held-out mean F1 {summary['score']:.4f}) to {target}, "
          f"{os.path.getsize(target)} bytes; thresholds " +
          ", ".join(f"{n} {t:.2f}" for n, t in zip(classes.NAMES, thresholds)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--checkpoint", required=True)
    parser.add_argument("--calibration", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--network-boxes", action="store_true",
                        help="the boxes as the network reads them, without bringing their sides to the ink")
    args = parser.parse_args()
    export(args.checkpoint, args.calibration, args.out, snap=not args.network_boxes)


if __name__ == "__main__":
    main()
