"""Sharks and minnows in a wrapping sea, from Python.

quorrin.Sea is one sea on the engine of the quorrin program and of
quorrin-batch, stepped generation by generation, its cells a NumPy array.
quorrin.sweep(...) runs a sweep of quorrin-batch and returns its files as
pandas DataFrames; quorrin.read(PATH...) reads the files it saved.
"""

from quorrin._files import read
from quorrin._seas import Generation, Sea
from quorrin._sweep import sweep
from quorrin._tool import ToolError

__all__ = ["Generation", "Sea", "read", "sweep", "ToolError"]
