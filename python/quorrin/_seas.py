"""quorrin.Sea: one sea on the engine, stepped from Python."""

import collections
import decimal
import numbers
import time

import numpy as np

from quorrin import _sea

Generation = collections.namedtuple("Generation", ["generation", "sharks", "minnows", "changed"])
Generation.__doc__ = """A row of the table: the generation, the running tallies of sharks and
minnows, and the cells the generation changed (0 at generation 0)."""

_CHANCE_WORDS = "birth chances are tenths above 0 to 10, with at most three decimals"


def _chance_parts(chance):
    """A chance in tenths (6, 6.5, 6.525) in parts of ten thousand."""
    if isinstance(chance, decimal.Decimal):
        exact = chance
    elif isinstance(chance, bool) or not isinstance(chance, numbers.Real):
        raise TypeError("chance=" + repr(chance) + ": not a number; " + _CHANCE_WORDS)
    elif isinstance(chance, numbers.Integral):
        exact = decimal.Decimal(int(chance))
    else:
        # The shortest decimals of the number, so that 6.525 is 6525 parts.
        exact = decimal.Decimal(repr(float(chance)))
    if exact.is_nan():
        raise ValueError("chance=" + repr(chance) + ": not a number; " + _CHANCE_WORDS)
    parts = exact * 1000
    if exact.is_infinite():
        raise ValueError("chance=" + repr(chance) + ": outside 0 to 10; " + _CHANCE_WORDS)
    if parts != parts.to_integral_value():
        raise ValueError("chance=" + repr(chance) + ": more than three decimals; " + _CHANCE_WORDS)
    if parts <= 0 or parts > _sea.CHANCE_PARTS:
        raise ValueError("chance=" + repr(chance) + ": outside 0 to 10; " + _CHANCE_WORDS)
    return int(parts)


def _seed_of(seed):
    if seed is None:
        return int(time.time())
    if isinstance(seed, bool) or not isinstance(seed, numbers.Integral):
        raise TypeError("seed=" + repr(seed) + ": not a whole number; a seed is 0 to 2147483647")
    return int(seed)


def _cells_of(array):
    if isinstance(array, np.ndarray):
        cells = array
    else:
        try:
            cells = np.asarray(array)
        except (TypeError, ValueError) as e:
            raise TypeError("the cells are no array (" + str(e) + ")") from None
    if cells.dtype.kind not in "iu":
        raise TypeError("the cells are of " + str(cells.dtype) +
                        "; give whole numbers, 0 water, 1 shark, 2 minnow")
    if cells.ndim != 2:
        raise ValueError("the cells have " + str(cells.ndim) +
                         " dimensions; give an array of shape (height, width)")
    if cells.size and (cells.min() < 0 or cells.max() > 2):
        bad = np.argwhere((cells < 0) | (cells > 2))[0]
        raise ValueError("the cell at row " + str(bad[0]) + ", column " + str(bad[1]) + " is " +
                         str(cells[bad[0], bad[1]]) +
                         "; a cell is 0 (water), 1 (a shark) or 2 (a minnow)")
    return np.ascontiguousarray(cells, dtype=np.uint8)


_SEA_SYMBOLS = {".": 0, "S": 1, "M": 2}


def _sea_text(path):
    """The cells of a sea in the text form that --initial reads."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError:
        raise ValueError(str(path) + ": not a sea as text; expected rows of '.' (water), "
                         "'S' (a shark) and 'M' (a minnow)") from None
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    first = 1
    if lines and lines[0].startswith("#"):
        lines.pop(0)
        first = 2
    lines = [line[:-1] if line.endswith("\r") else line for line in lines]
    if not lines:
        raise ValueError(str(path) + ": line " + str(first) +
                         ", column 1: the file is empty; expected a sea")
    width = len(lines[0])
    for y, line in enumerate(lines):
        where = str(path) + ": line " + str(y + first) + ", column "
        for x, c in enumerate(line):
            if c not in _SEA_SYMBOLS:
                raise ValueError(where + str(x + 1) + ": " + repr(c) + " is no cell; expected "
                                 "'.' (water), 'S' (a shark) or 'M' (a minnow)")
        if len(line) != width:
            raise ValueError(where + str(min(len(line), width) + 1) + ": the row has " +
                             str(len(line)) + " cells; expected " + str(width) +
                             ", as the first row has")
    table = np.zeros(256, dtype=np.uint8)
    for c, kind in _SEA_SYMBOLS.items():
        table[ord(c)] = kind
    return table[np.frombuffer("".join(lines).encode("ascii"), dtype=np.uint8)].reshape(
        len(lines), width)


class Sea(_sea.Sea):
    """One sea of sharks and minnows whose edges wrap, on the engine of the tool.

    Sea(width=100, height=100, minnows_to_live=3, sharks_to_eat=3) makes an
    empty sea: a shark with fewer than minnows_to_live minnows around it
    starves, a minnow with sharks_to_eat sharks or more around it is eaten.
    Each sea has its own random stream: seas in one process (and in threads
    side by side) never share one. Stepped from the same fill at the same
    chances, a sea gives generation by generation exactly the rows of the
    table that quorrin-batch writes for that setting and seed.
    """

    def __init__(self, width=100, height=100, minnows_to_live=3, sharks_to_eat=3):
        """Makes an empty sea of width x height cells (each side 3 to 100000) whose
        thresholds are minnows_to_live and sharks_to_eat (each 0 to 8 neighbours).

        Its random stream starts where a new run's does before any seed; fill it
        (or make it with from_array or from_file) before stepping it.
        """
        super().__init__(width, height, minnows_to_live, sharks_to_eat)

    def fill(self, kind, seed=None):
        """Fills the sea as the program's fills do and starts its count at generation 0.

        kind is "random" (Random Fish: the sea's stream started from seed, the
        second of the clock that Random Fish reads; from the clock now when
        seed is None), "sharks", "minnows" or "empty" (which draw no seed).
        Returns the sea, so that Sea(50, 40).fill("random", seed=1) is one.
        """
        if not isinstance(kind, str):
            raise TypeError("fill " + repr(kind) + ": give \"random\", \"sharks\", \"minnows\" "
                            "or \"empty\"")
        if kind == "random":
            seed = _seed_of(seed)
        elif seed is not None:
            seed = _seed_of(seed)
        self._fill(kind, seed)
        return self

    @classmethod
    def from_array(cls, cells, minnows_to_live=3, sharks_to_eat=3, seed=None):
        """A sea of the cells of a 2-D array of shape (height, width), 0 water, 1 shark, 2 minnow.

        With seed, the sea's stream is where Random Fish pressed at that second
        leaves it (as --initial with --seed); without, a new sea's.
        """
        array = _cells_of(cells)
        height, width = array.shape
        sea = cls(width, height, minnows_to_live, sharks_to_eat)
        sea._place(array, None if seed is None else _seed_of(seed))
        return sea

    @classmethod
    def from_file(cls, path, minnows_to_live=3, sharks_to_eat=3, seed=None):
        """A sea read from a file in the text form that --initial reads and --final-sea writes.

        An optional first line starting with '#', then a line for each row of the
        sea from the top, a character a cell: '.' water, 'S' shark, 'M' minnow.
        """
        return cls.from_array(_sea_text(path), minnows_to_live, sharks_to_eat, seed)

    def step(self, chance, generations=1):
        """Makes `generations` generations at the birth chance `chance`, in tenths.

        chance is above 0 to 10 with at most three decimals (6, 6.5, 6.525), 10
        being every birth. Returns the Generation the table holds after the last.
        The work runs without Python's global lock, so that other threads go on
        (and step other seas) meanwhile; a thread that steps or reads this sea
        waits its turn. Ctrl+C stops a long step between generations, with the
        sea at the last whole generation made.
        """
        if isinstance(generations, bool) or not isinstance(generations, numbers.Integral):
            raise TypeError("generations=" + repr(generations) + ": not a whole number")
        return Generation(*self._step(_chance_parts(chance), int(generations)))

    @property
    def generation(self):
        """The generations made since the sea was filled."""
        return self._row()[0]

    @property
    def row(self):
        """The Generation the table holds now."""
        return Generation(*self._row())

    def __repr__(self):
        sharks, minnows = self.counts
        return ("quorrin.Sea(width=%d, height=%d, minnows_to_live=%d, sharks_to_eat=%d) "
                "at generation %d: %d sharks, %d minnows" %
                (self.width, self.height, self.minnows_to_live, self.sharks_to_eat,
                 self.generation, sharks, minnows))
