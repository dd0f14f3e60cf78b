#!/usr/bin/python3
"""A worked example of the quorrin module.

1. A sweep over the birth chance finds where the sharks stop surviving.
2. Matplotlib plots it from the data frame.
3. One sea near that chance is stepped by hand, measuring between
   generations something the tool does not: the share of sharks that have a
   minnow among their four nearest neighbours.

Run it from a build (PYTHONPATH=build/release/python) or after installing
the package: /usr/bin/python3 docs/python-example.py [FOLDER]
"""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

import quorrin

folder = sys.argv[1] if len(sys.argv) > 1 else "."

# 1. Every chance from 1 to 10 tenths in halves, 20 seeds each, 300 generations.
frames = quorrin.sweep(chance=[c / 2 for c in range(2, 21)], repetitions=20, generations=300,
                       every=10, stop_when="extinct", summary=True)
summary = frames["summary"]
summary["sharks_died"] = summary["first_without_sharks"].notna()
share = summary.groupby("chance")["sharks_died"].mean()
# The transition: the lowest chance at which most runs keep their sharks.
surviving = share[share < 0.5]
transition = float(surviving.index.min()) if len(surviving) else float(share.index.max())
print("sharks died out in most runs below chance", transition)

# 2. The share of runs without sharks, and the mean count over the last
# generations of each chance.
table = frames["table"]
late = table[table["generation"] >= 200].groupby("chance")[["sharks", "minnows"]].mean()
figure, left = plt.subplots(figsize=(8, 4.5))
left.plot(late.index, late["sharks"], color="tab:red", label="sharks, mean of generations 200+")
left.plot(late.index, late["minnows"], color="teal", label="minnows, mean of generations 200+")
left.set_xlabel("birth chance (tenths)")
left.set_ylabel("count")
right = left.twinx()
right.plot(share.index, share.values, "k--", label="share of runs without sharks")
right.set_ylabel("share of runs")
right.set_ylim(0, 1)
left.axvline(transition, color="grey", linewidth=0.8)
figure.legend(loc="upper center", ncol=3, fontsize="small")
figure.tight_layout()
figure.savefig(f"{folder}/python-sweep.png", dpi=100)

# 3. One sea at the transition, stepped from Python.
sea = quorrin.Sea(100, 100)
sea.fill("random", seed=1)
hunting = []
for generation in range(300):
    cells = sea.cells
    sharks = cells == 1
    minnows = cells == 2
    # A minnow to the north, south, east or west of a shark, on the torus.
    near = np.zeros_like(minnows)
    for shift, axis in ((1, 0), (-1, 0), (1, 1), (-1, 1)):
        near |= np.roll(minnows, shift, axis=axis)
    hunting.append((sharks & near).sum() / max(sharks.sum(), 1))
    row = sea.step(transition)
    if row.sharks == 0 or row.minnows == 0:
        break
print("generation", row.generation, "sharks", row.sharks, "minnows", row.minnows)
print("sharks beside a minnow, first and last generation: %.3f %.3f" % (hunting[0], hunting[-1]))
