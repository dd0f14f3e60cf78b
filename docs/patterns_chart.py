#!/usr/bin/python3
"""Draws docs/patterns.png from the statistics of a sweep with --spatial:

    quorrin-batch --size 200x200 --minnows-to-live 2 --sharks-to-eat 4 \
        --chance 1-10 --seed 1-20 --generations 400 --every 400 \
        --out patterns.csv --spatial spatial.csv --stats stats.csv
    docs/patterns_chart.py stats.csv docs/patterns.png
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import pandas as pd

stats = pd.read_csv(sys.argv[1])
last = stats[stats.generation == stats.generation.max()].set_index("chance")
cells = 200 * 200
sharks, minnows = "#c0392b", "#2471a3"

figure, axes = plt.subplots(1, 3, figsize=(12, 3.6))
ax = axes[0]
ax.plot(last.index, last.sharks_mean / cells, color=sharks, marker="o", label="sharks")
ax.plot(last.index, last.minnows_mean / cells, color=minnows, marker="o", label="minnows")
ax.plot(last.index, last.sharks_largest_mean / cells, color=sharks, ls="--", marker="s",
        label="largest shark cluster")
ax.set_title("Share of the sea")
ax.legend(fontsize=8)
ax = axes[1]
ax.plot(last.index, last.sharks_spans_mean, color=sharks, marker="o")
ax.set_title("Runs whose shark cluster wraps round")
ax = axes[2]
ax.plot(last.index, last.sharks_moran_mean, color=sharks, marker="o", label="sharks")
ax.plot(last.index, last.minnows_moran_mean, color=minnows, marker="o", label="minnows")
ax.set_title("Moran's I (lag 1)")
ax.legend(fontsize=8)
for ax in axes:
    ax.set_xlabel("birth chance (tenths)")
    ax.grid(alpha=0.3)
figure.suptitle("200 x 200, minnows-to-live 2, sharks-to-eat 4: generation 400, "
                "means of 20 seeds", fontsize=10)
figure.tight_layout()
figure.savefig(sys.argv[2], dpi=80)
