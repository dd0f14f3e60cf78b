"""Reading the files that quorrin-batch writes back as data frames."""

import json
import os
import re
import tempfile

import numpy as np
import pandas as pd

from quorrin import _seas, _tool

# The columns a sweep over several sizes or rules puts before `chance`, in
# their order.
SETTING_COLUMNS = ("width", "height", "minnows_to_live", "sharks_to_eat")

# Each kind of saved file, told by the columns that follow the setting
# columns at the start of its first line (more may follow them).
_KINDS = (
    ("table", ("chance", "seed", "generation", "sharks", "minnows", "changed")),
    ("summary", ("chance", "seed", "generations", "stopped")),
    ("stats", ("chance", "generation", "runs", "sharks_mean")),
    ("survival", ("chance", "generation", "runs", "sharks_alive")),
    ("outcomes", ("chance", "runs", "sharks_gone")),
    ("spatial", ("chance", "seed", "generation", "sharks_clusters")),
)

# Columns that are whole numbers but may be empty: pandas' nullable integers.
_NULLABLE = {"seed", "first_without_sharks", "first_without_minnows", "period"}
_TEXT = {"stopped", "outcome", "species"}
_WHOLE = re.compile(r"-?[0-9]+")

_ALLOWED = (
    "give the tables, summaries, final seas, statistics or other outputs that a sweep "
    "or the shards of one sweep wrote"
)


def _fault(path, problem):
    return "quorrin.read " + os.fspath(path) + ": " + problem + "; " + _ALLOWED


def _first_line(path):
    try:
        with open(path, "rb") as f:
            line = f.readline(65536)
    except FileNotFoundError:
        raise FileNotFoundError(2, _fault(path, "no such file"), os.fspath(path)) from None
    except IsADirectoryError:
        raise ValueError(_fault(path, "it is a folder")) from None
    except OSError as e:
        raise ValueError(_fault(path, "it cannot be read (" + e.strerror + ")")) from None
    try:
        return line.decode("ascii")
    except UnicodeDecodeError:
        return ""


def _kind_of_columns(columns):
    rest = list(columns)
    while rest and rest[0] in SETTING_COLUMNS:
        rest.pop(0)
    for kind, start in _KINDS:
        if tuple(rest[: len(start)]) == start:
            return kind
    # A newer output of the tool that this module does not name: its rows
    # start with the sweep's key columns all the same.
    if rest[:3] == ["chance", "seed", "generation"] or rest[:2] == ["chance", "generation"]:
        return "csv"
    return None


def _kind(path, line):
    if line.startswith("# ") or line.startswith("#C "):
        return "final_seas"
    if not line.endswith("\n") or "," not in line:
        return None
    return _kind_of_columns(line.rstrip("\r\n").split(","))


def _record(path):
    try:
        with open(os.fspath(path) + ".json", encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def _read_csv(path, kind):
    header = pd.read_csv(path, nrows=0).columns
    dtypes = {column: "string" for column in header if column in _TEXT}
    try:
        # The means and deviations to their last digit; a table's chances
        # have a few digits, which the faster parser reads exactly.
        precision = None if kind == "table" else "round_trip"
        frame = pd.read_csv(path, dtype=dtypes, engine="c", float_precision=precision)
    except (ValueError, pd.errors.ParserError) as e:
        raise ValueError(_fault(path, "its rows are not those of a " + kind + " (" + str(e) + ")"))
    # Whole numbers that may be empty come as pandas' nullable integers: read
    # as numbers first, as that is much the faster.
    for column in frame.columns:
        if column in _NULLABLE and pd.api.types.is_numeric_dtype(frame[column]):
            frame[column] = frame[column].astype("Int64")
    if kind != "csv":
        for column in frame.columns:
            if column in _TEXT or pd.api.types.is_numeric_dtype(frame[column]):
                continue
            # The exact sums of the statistics may pass 64 bits: Python's
            # whole numbers hold them exactly.
            values = frame[column]
            if values.map(lambda v: isinstance(v, str) and _WHOLE.fullmatch(v) is not None or
                          pd.isna(v)).all():
                frame[column] = values.map(lambda v: int(v) if isinstance(v, str) else None,
                                           na_action="ignore").astype(object)
            else:
                raise ValueError(_fault(path, "its column " + column + " holds a value that is "
                                        "no number"))
    return frame


def _final_seas(path):
    rows = []
    seas = []
    with open(path, encoding="ascii", errors="replace") as f:
        lines = f.read().splitlines()
    runs = bool(lines) and lines[0].startswith("#C ")
    i = 0
    symbols = np.full(256, 255, dtype=np.uint8)
    symbols[ord(".")] = 0
    symbols[ord("S")] = 1
    symbols[ord("M")] = 2
    while i < len(lines):
        # "# size 50x50 chance 3 seed 7 generation 500", the seed empty for
        # the fills that draw none.
        words = lines[i].split(" ")
        if len(words) < 3 or words[0] != ("#C" if runs else "#") or len(words) % 2 == 0:
            raise ValueError(_fault(path, "line " + str(i + 1) + " is not the line before a sea"))
        row = {}
        for name, value in zip(words[1::2], words[2::2]):
            if name == "size":
                row["width"], _, row["height"] = value.partition("x")
            else:
                row[name.replace("-", "_")] = value
        i += 1
        if runs:
            if i == len(lines):
                raise ValueError(_fault(path, "the file ends after line " + str(i) +
                                        "; expected a pattern's header"))
            try:
                sea, i = _seas.run_length_cells(lines, i)
            except ValueError as e:
                raise ValueError(_fault(path, str(e))) from None
            rows.append(row)
            seas.append(sea)
            continue
        start = i
        while i < len(lines) and not lines[i].startswith("#"):
            i += 1
        text = lines[start:i]
        width = len(text[0]) if text else 0
        if not text or any(len(line) != width for line in text):
            raise ValueError(_fault(path, "the sea after line " + str(start) + " is not a rectangle"))
        sea = symbols[np.frombuffer("".join(text).encode("ascii", "replace"), dtype=np.uint8)]
        if (sea == 255).any():
            raise ValueError(_fault(path, "the sea after line " + str(start) + " holds a character "
                                    "other than '.', 'S' and 'M'"))
        rows.append(row)
        seas.append(sea.reshape(len(text), width))
    frame = pd.DataFrame(rows)
    for column in frame.columns:
        try:
            frame[column] = pd.to_numeric(frame[column].replace("", None))
        except ValueError:
            raise ValueError(_fault(path, "its line before a sea gives " + column + " as no number"))
    if "seed" in frame.columns:
        frame["seed"] = frame["seed"].astype("Int64")
    frame["sea"] = pd.Series(seas, index=frame.index, dtype=object)
    return frame


def _read_one(path):
    line = _first_line(path)
    kind = _kind(path, line)
    if kind is None:
        raise ValueError(_fault(path, "not a file that quorrin-batch writes"))
    frame = _final_seas(path) if kind == "final_seas" else _read_csv(path, kind)
    frame.attrs["kind"] = kind
    record = _record(path)
    if record is not None:
        frame.attrs["record"] = record
    return frame


def read(*paths):
    """Reads files that quorrin-batch wrote as a pandas DataFrame.

    read(PATH) takes a table, a summary, statistics, final seas (as text or
    run-length patterns) or one of the tool's other outputs, told by its first
    line. The statistics' exact sums that pass 64 bits come as Python's
    whole numbers, in columns of objects. Final seas come as a frame
    with a row for each run and its sea, in column `sea`, as a NumPy array of
    shape (height, width): 0 water, 1 shark, 2 minnow. The record beside the
    file (PATH.json), where there is one, is in attrs["record"], and the kind
    of file in attrs["kind"].

    read(PATH, PATH, ...) joins the shards of one sweep in the sweep's order
    exactly as `quorrin-batch merge` joins them (it is that merge): shards of
    different sweeps, a missing shard or a file that is not the tool's raise
    ValueError with the tool's words; a missing file FileNotFoundError.
    """
    if not paths:
        raise TypeError("quorrin.read: give the path of at least one file")
    for path in paths:
        if not isinstance(path, (str, bytes, os.PathLike)):
            raise TypeError(
                "quorrin.read: " + repr(path) + " is not a path; give the paths of files"
            )
    if len(paths) == 1:
        return _read_one(paths[0])
    for path in paths:
        _first_line(path)
    with tempfile.TemporaryDirectory(prefix="quorrin-") as folder:
        first = _first_line(paths[0])
        name = ("merged.txt" if first.startswith("# ") else
                "merged.rle" if first.startswith("#C ") else "merged.csv")
        out = os.path.join(folder, name)
        _tool.run(["merge", "--out", out] + [os.fspath(p) for p in paths], cwd=None)
        frame = _read_one(out)
        frame.attrs["shards"] = [os.fspath(p) for p in paths]
        return frame
