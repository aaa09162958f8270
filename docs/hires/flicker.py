# Flicker of the distant terrain in a flight: the share of the pixels in a band of
# rows just below the horizon whose brightness jumps one way and straight back over
# three frames. Usage: flicker.py TOP BOTTOM FIRST LAST DIR... (DIR/NNNN.png frames)
import sys

import numpy as np
from PIL import Image


def rows(directory, frame, top, bottom):
    picture = Image.open(f'{directory}/{frame:04d}.png').convert('L')
    return np.asarray(picture, dtype=np.int16)[top:bottom, :]


top, bottom, first, last = (int(v) for v in sys.argv[1:5])
for directory in sys.argv[5:]:
    shares = []
    for t in range(first + 2, last):
        a, b, c = (rows(directory, f, top, bottom) for f in (t - 2, t - 1, t))
        jumps = ((b - a) * (c - b) < 0) & (np.abs(b - a) > 6) & (np.abs(c - b) > 6)
        shares.append(jumps.mean())
    print(f'{directory}: {100 * np.mean(shares):.2f} % of the pixels flicker per frame')
