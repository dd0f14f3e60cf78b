"""quorrin.Sea: one sea on the engine, stepped from Python."""

import collections
import decimal
import numbers
import re
import time

import numpy as np

from quorrin import _sea

Generation = collections.namedtuple("Generation", ["generation", "sharks", "minnows", "changed"])
Generation.__doc__ = """A row of the table: the generation, the running tallies of sharks and
minnows, and the cells the generation changed (0 at generation 0)."""

_CHANCE_WORDS = ("chances are tenths above 0 up to 10 with at most 3 decimals, like 6, 6.5 or "
                 "6.525")
_SEED_WORDS = "seeds are whole seconds from 0 to 2147483647"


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
    shown = str(chance) if isinstance(chance, decimal.Decimal) else repr(chance)

    def bad(what):
        return ValueError("chance=" + shown + ": " + shown + " " + what + "; " + _CHANCE_WORDS)

    if exact.is_nan():
        raise bad("is not a chance")
    if exact <= 0:
        raise bad("is not above 0")
    if exact > 10:
        raise bad("is above 10")
    parts = exact * 1000
    if parts != parts.to_integral_value():
        raise bad("has more than 3 decimals")
    return int(parts)


def _seed_of(seed):
    if seed is None:
        return int(time.time())
    if isinstance(seed, bool) or not isinstance(seed, numbers.Integral):
        raise TypeError("seed=" + repr(seed) + ": not a whole number; " + _SEED_WORDS)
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


_SMALLEST_SIDE = 3
_LARGEST_SIDE = 100000
_NOT_A_CELL = re.compile(rb"[^.SM]")
_KIND_OF_BYTE = np.zeros(256, dtype=np.uint8)
_KIND_OF_BYTE[[ord("."), ord("S"), ord("M")]] = [0, 1, 2]
_WHAT_A_SEA_IS = ("rows of %d to %d cells, each '.', 'S' or 'M', after an optional line "
                  "starting with '#'" % (_SMALLEST_SIDE, _LARGEST_SIDE))


def _ordinal(n):
    """1st, 2nd, 3rd, 4th, 11th, 22nd."""
    if 11 <= n % 100 <= 13:
        return str(n) + "th"
    return str(n) + {1: "st", 2: "nd", 3: "rd"}.get(n % 10, "th")


def _named(byte):
    """A byte of the file as the tool's messages name it."""
    if byte == 0x20:
        return "a space"
    if byte == 0x09:
        return "a tab"
    if byte == 0x0D:
        return "a carriage return"
    if 0x20 < byte < 0x7F:
        return "'" + chr(byte) + "'"
    return "the byte 0x%02X" % byte


def _row_width(row, width, at):
    """The width a row of the file tells (width, unless it is the first), or
    ValueError of its first fault in the tool's words. `row` is the line
    without its "\n"; a "\r" may end it."""
    most = width or _LARGEST_SIDE
    x = 0
    for i, byte in enumerate(row):
        if byte == 0x0D:
            if i == len(row) - 1:
                break
            raise ValueError(at(x + 1) + "a carriage return that ends no line; expected '.', "
                             "'S' or 'M'")
        if x == most:
            raise ValueError(at(x + 1) + _named(byte) + " after the " + _ordinal(most) +
                             " cell; expected the row to end")
        if byte not in b".SM":
            raise ValueError(at(x + 1) + _named(byte) + " is no cell; expected '.' (water), "
                             "'S' (a shark) or 'M' (a minnow)")
        x += 1
    if width == 0 and x >= _SMALLEST_SIDE:
        width = x
    if x < width or width == 0:
        raise ValueError(at(x + 1) + "the row ends after " + str(x) + " cells; expected " +
                         (str(width) if width else "at least " + str(_SMALLEST_SIDE)) +
                         " cells, each '.', 'S' or 'M'")
    return width


_RUN_LENGTH_HEADER = re.compile(r"x\s*=\s*(\d+)\s*,\s*y\s*=\s*(\d+)\b")
_RUN = re.compile(r"\s*(\d*)\s*([.ABbo$!])")
_STATES = {".": 0, "b": 0, "A": 1, "o": 1, "B": 2}


def run_length_cells(lines, i):
    """The cells, of shape (height, width), of the run-length pattern whose
    header is lines[i], and the index of the line after its '!'. ValueError of
    the first fault, "line L: " first."""
    header = _RUN_LENGTH_HEADER.match(lines[i])
    if header is None:
        raise ValueError("line " + str(i + 1) + " is not a pattern's header x = W, y = H")
    width, height = int(header.group(1)), int(header.group(2))
    if not (_SMALLEST_SIDE <= width <= _LARGEST_SIDE and
            _SMALLEST_SIDE <= height <= _LARGEST_SIDE):
        raise ValueError("line " + str(i + 1) + ": a pattern of " + str(width) + "x" +
                         str(height) + "; each side is a whole number from " +
                         str(_SMALLEST_SIDE) + " to " + str(_LARGEST_SIDE))
    cells = np.zeros((height, width), dtype=np.uint8)
    x = y = 0
    i += 1
    while True:
        if i == len(lines) or lines[i].startswith("#"):
            raise ValueError("line " + str(i + 1) + ": the pattern ends without its '!'")
        text = lines[i].rstrip()
        i += 1
        at = 0
        while at < len(text):
            run = _RUN.match(text, at)
            if run is None:
                raise ValueError("line " + str(i) + ", column " + str(at + 1) + ": expected a "
                                 "count, '.', 'A', 'B', 'b', 'o', '$' or '!'")
            at = run.end()
            count = int(run.group(1)) if run.group(1) else 1
            state = run.group(2)
            if state == "!":
                return cells, i
            if state == "$":
                x, y = 0, y + count
                continue
            if count == 0 or x + count > width or y >= height:
                raise ValueError("line " + str(i) + ", column " + str(at) + ": a run past the "
                                 "pattern's " + str(width) + "x" + str(height))
            cells[y, x:x + count] = _STATES[state]
            x += count


def _run_length_lines(data):
    """The lines of a run-length pattern and its header's index, or None for
    the text form."""
    lines = data.decode("ascii", "replace").splitlines()
    i = 0
    while i < len(lines) and lines[i].startswith("#"):
        i += 1
    if i < len(lines) and _RUN_LENGTH_HEADER.match(lines[i]):
        return lines, i
    return None


def _sea_text(data):
    """The cells, of shape (height, width), of a sea in the text form that
    --initial reads: an optional first line starting with '#', then a line for
    each row from the top, a character a cell. ValueError of the first fault
    in the tool's words, "line L, column C: " first."""
    line = 1

    def at(column):
        return "line %d, column %d: " % (line, column)

    if not data:
        raise ValueError(at(1) + "the file is empty; expected " + _WHAT_A_SEA_IS)
    at_byte = 0
    if data[:1] == b"#":
        end = data.find(b"\n")
        at_byte = len(data) if end < 0 else end + 1
        line += 1
    rows = []
    width = 0
    while True:
        if at_byte == len(data):
            if len(rows) >= _SMALLEST_SIDE:
                break
            raise ValueError(at(1) + "the file ends after " + str(len(rows)) +
                             " rows; expected at least " + str(_SMALLEST_SIDE) + " rows")
        if len(rows) == _LARGEST_SIDE:
            raise ValueError(at(1) + "more than " + str(_LARGEST_SIDE) +
                             " rows; expected the file to end after the " +
                             _ordinal(_LARGEST_SIDE) + " row")
        end = data.find(b"\n", at_byte)
        row = data[at_byte:len(data) if end < 0 else end]
        cells = row[:-1] if row.endswith(b"\r") else row
        # A whole row of the first row's width goes without a look at each cell.
        if not (len(cells) == width or (width == 0 and _SMALLEST_SIDE <= len(cells) <=
                                        _LARGEST_SIDE)) or _NOT_A_CELL.search(cells):
            width = _row_width(row, width, at)
        width = width or len(cells)
        rows.append(cells)
        at_byte = len(data) if end < 0 else end + 1
        line += 1
    return _KIND_OF_BYTE[np.frombuffer(b"".join(rows), dtype=np.uint8)].reshape(len(rows), width)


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
            raise TypeError("kind=" + repr(kind) + ": the fill is \"random\", \"sharks\", "
                            "\"minnows\" or \"empty\"")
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
        """A sea read from a file in a form that --initial reads and --final-sea writes.

        The text form: an optional first line starting with '#', then a line for
        each row of the sea from the top, a character a cell: '.' water, 'S'
        shark, 'M' minnow. Or a run-length pattern: lines starting with '#', a
        header "x = W, y = H, rule = R", then runs of '.' water, 'A' shark, 'B'
        minnow ('b' and 'o' of a two-state pattern as water and shark), '$'
        ending a row and '!' the pattern.
        A file that is no such sea raises ValueError with the words of
        quorrin-batch --initial, where and what; a missing one FileNotFoundError.
        """
        with open(path, "rb") as f:
            data = f.read()
        try:
            pattern = _run_length_lines(data)
            cells = _sea_text(data) if pattern is None else run_length_cells(*pattern)[0]
        except ValueError as e:
            raise ValueError(str(path) + ": " + str(e)) from None
        return cls.from_array(cells, minnows_to_live, sharks_to_eat, seed)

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
