"""Starts a training run from an exported recogniser instead of random weights.

The exported network has every batch normalisation folded into the convolution before it, so
the weights come back as those convolutions with an identity normalisation after them (mean 0,
variance 1 − ε, scale 1, shift = the folded bias). The normalisations then stay frozen during
training: their statistics would otherwise be re-estimated from scratch and undo the start.
"""

import onnx
import torch
from onnx import numpy_helper
from torch import nn


def _conv_nodes(graph):
    weights = {i.name: numpy_helper.to_array(i).copy() for i in graph.initializer}
    for node in graph.node:
        if node.op_type == "Conv":
            yield weights[node.input[1]], (weights[node.input[2]] if len(node.input) > 2 else None)


def _conv_layers(model):
    """Each convolution of the network in forward order, with the normalisation that follows it."""
    modules = list(model.modules())
    for i, m in enumerate(modules):
        if isinstance(m, (nn.Conv1d, nn.Conv2d)):
            after = modules[i + 1] if i + 1 < len(modules) else None
            yield m, after if isinstance(after, (nn.BatchNorm1d, nn.BatchNorm2d)) else None


def load_exported(model, onnx_path):
    """Loads the weights of an exported recogniser of the same shape into `model`. A network with
    more context blocks than the file keeps the file's blocks first; each block it adds starts
    as a near identity (its normalisation's scale at 0.01), so the start reads as the file does
    and the new, wider context is learnt from there."""
    nodes = list(_conv_nodes(onnx.load(onnx_path).graph))
    layers = list(_conv_layers(model))
    added = len(layers) - len(nodes)
    if added < 0 or added >= len(model.context):
        raise ValueError(f"{onnx_path}: {len(nodes)} convolutions, the network has {len(layers)}")
    kept = len(layers) - 1 - added  # the file's feature and context convolutions
    new_layers = layers[kept:-1]
    with torch.no_grad():
        for (weight, bias), (conv, norm) in zip(nodes[:kept] + nodes[-1:], layers[:kept] + layers[-1:]):
            if tuple(conv.weight.shape) != weight.shape:
                raise ValueError(f"{onnx_path}: weights {weight.shape} for {tuple(conv.weight.shape)}")
            conv.weight.copy_(torch.from_numpy(weight))
            if norm is None:
                conv.bias.copy_(torch.from_numpy(bias))
                continue
            norm.weight.fill_(1.0)
            norm.bias.copy_(torch.from_numpy(bias))
            norm.running_mean.zero_()
            norm.running_var.fill_(1.0 - norm.eps)
        for _, norm in new_layers:
            norm.weight.fill_(0.01)
            norm.bias.zero_()
            norm.running_mean.zero_()
            norm.running_var.fill_(1.0 - norm.eps)


def freeze_batch_norm(model):
    """Keeps every normalisation on its stored statistics while the rest trains."""
    for m in model.modules():
        if isinstance(m, (nn.BatchNorm1d, nn.BatchNorm2d)):
            m.eval()
