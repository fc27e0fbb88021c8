"""Prints the angle in degrees of the drawn rule alone in the lower half of a picture, fitted
with numpy through the middle of its dark pixels in every column."""

import sys

import numpy as np
from PIL import Image

dark = np.asarray(Image.open(sys.argv[1]).convert("L")) < 128
lower = dark[dark.shape[0] // 2:]
columns = np.nonzero(lower.any(axis=0))[0]
rows = [np.nonzero(lower[:, x])[0].mean() for x in columns]
slope = np.polyfit(columns, rows, 1)[0]
print(f"{np.degrees(np.arctan(slope)):.4f}")
