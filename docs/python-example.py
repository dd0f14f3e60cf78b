#!/usr/bin/python3
"""A worked example of the quorrin module.

1. A sweep over the birth chance, with sharks that need only two minnows
   around them, finds from its outcomes the chance from which the sharks eat
   the minnows out in most runs.
2. Matplotlib plots it from the data frame, with the 95 % interval.
3. One sea at that chance is stepped from Python, measuring between
   generations something the tool does not: the share of the minnows that
   have a shark among their four nearest neighbours, the minnows at the front.

Run it from a build (PYTHONPATH=build/release/python) or after installing
the package:

    /usr/bin/python3 docs/python-example.py [FOLDER]

It writes FOLDER/python-example.png (FOLDER is docs/ by default).
"""

import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

import quorrin

folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
MINNOWS_TO_LIVE = 2
GENERATIONS = 500

# 1. Chances 6.5 to 8.5 tenths in steps of 0.1, 20 seeds each, each run
# stopped when a species is gone.
# The outcomes: for each chance the share of the runs in each outcome, with
# its 95 % interval.
frames = quorrin.sweep(chance="6.5-8.5:0.1", minnows_to_live=MINNOWS_TO_LIVE, repetitions=20,
                       generations=GENERATIONS, every=10, stop_when="extinct", outcomes=True)
outcomes = frames["outcomes"].set_index("chance")
gone = outcomes["minnows_gone"]
# The transition: the lowest chance at which most runs lose their minnows.
most = gone[gone > 0.5]
transition = float(most.index.min()) if len(most) else float(gone.index.max())
print(f"the minnows are eaten out in most runs from chance {transition:g}")

# 3. One sea at the transition, stepped from Python, a generation at a time.
sea = quorrin.Sea(100, 100, minnows_to_live=MINNOWS_TO_LIVE).fill("random", seed=1)
generations, sharks, minnows, front = [], [], [], []
row = sea.row
while True:
    cells = sea.cells
    is_minnow = cells == 2
    # A shark to the north, south, west or east of a minnow, the edges wrapping.
    beside_shark = np.zeros_like(is_minnow)
    for shift, axis in ((1, 0), (-1, 0), (1, 1), (-1, 1)):
        beside_shark |= np.roll(cells == 1, shift, axis=axis)
    generations.append(row.generation)
    sharks.append(row.sharks)
    minnows.append(row.minnows)
    front.append((is_minnow & beside_shark).sum() / is_minnow.sum() if is_minnow.any()
                 else np.nan)
    if row.generation == GENERATIONS or row.sharks == 0 or row.minnows == 0:
        break
    row = sea.step(transition)
print(f"seed 1 at chance {transition:g}: generation {row.generation}, {row.sharks} sharks, "
      f"{row.minnows} minnows")
print(f"minnows beside a shark: {front[0]:.3f} at first, {np.nanmean(front):.3f} on average")

# 2. and 3. drawn: the sweep on the left, the stepped sea on the right.
figure, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5))
left.fill_between(gone.index, outcomes["minnows_gone_low"], outcomes["minnows_gone_high"],
                  color="teal", alpha=0.2, label="95 % interval")
left.plot(gone.index, gone.values, "o-", color="teal")
left.axvline(transition, color="grey", linewidth=0.8)
left.set_xlabel("birth chance (tenths)")
left.set_ylabel("share of runs whose minnows were eaten out")
left.set_ylim(0, 1)
left.set_title(f"20 seeds a chance, minnows to live {MINNOWS_TO_LIVE}", fontsize="medium")
right.plot(generations, sharks, color="tab:red", label="sharks")
right.plot(generations, minnows, color="teal", label="minnows")
right.set_xlabel("generation")
right.set_ylabel("count")
share = right.twinx()
share.plot(generations, front, "k--", label="share of minnows beside a shark")
share.set_ylabel("share of minnows")
share.set_ylim(0, 1)
right.set_title(f"one sea at chance {transition:g}, seed 1", fontsize="medium")
figure.legend(loc="lower center", ncol=4, fontsize="small")
figure.tight_layout(rect=(0, 0.08, 1, 1))
figure.savefig(os.path.join(folder, "python-example.png"), dpi=100)
