#!/usr/bin/python3
"""The patterns' yardstick: the same sea labelled by scipy.ndimage.label, the
torus joined by hand, and its autocorrelation by numpy.fft.

    pattern_reference.py CELLS WIDTH HEIGHT

CELLS holds width x height bytes, cell (x, y) at x * height + y, 1 where the
species is. Prints the seconds of one labelling (with the join) and of one
autocorrelation, and the clusters found, on one line.
"""
import sys
import time

import numpy as np
from scipy import ndimage
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import connected_components


def label_torus(field):
    labels, count = ndimage.label(field, structure=np.ones((3, 3), dtype=int))
    if count == 0:
        return 0
    # The clusters that touch across each edge, eight-connected: every cell
    # of the last row (column) against the three cells beside it in the first.
    pairs = []
    for a, b in ((labels[-1, :], labels[0, :]), (labels[:, -1], labels[:, 0])):
        for shift in (-1, 0, 1):
            c = np.roll(b, shift)
            both = (a > 0) & (c > 0)
            pairs.append(np.stack([a[both], c[both]]))
    pairs = np.concatenate(pairs, axis=1)
    graph = coo_matrix((np.ones(pairs.shape[1]), (pairs[0], pairs[1])),
                       shape=(count + 1, count + 1))
    joined, _ = connected_components(graph, directed=False)
    return joined - 1  # the background, label 0, is one of them


def autocorrelation(field):
    z = field.astype(np.float64)
    spectrum = np.fft.rfft2(z)
    return np.fft.irfft2(spectrum * np.conj(spectrum), s=z.shape)


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    field = np.fromfile(path, dtype=np.uint8).reshape(width, height)
    start = time.perf_counter()
    clusters = label_torus(field)
    labelled = time.perf_counter() - start
    start = time.perf_counter()
    autocorrelation(field)
    correlated = time.perf_counter() - start
    print(f"{labelled:.6f} {correlated:.6f} {clusters}")


if __name__ == "__main__":
    main()
