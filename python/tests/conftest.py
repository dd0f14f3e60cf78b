import csv
import decimal
import subprocess

import pandas as pd

from quorrin import _tool


def run_tool(*arguments, cwd=None):
    """Runs quorrin-batch as a user would; fails the test unless it succeeds."""
    done = subprocess.run([_tool.path()] + [str(a) for a in arguments], cwd=cwd,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done


def _same(text, value):
    if text == "":
        return value is None or value is pd.NA or (isinstance(value, float) and value != value)
    try:
        return decimal.Decimal(text) == decimal.Decimal(repr(value) if isinstance(value, float)
                                                        else str(value))
    except (decimal.InvalidOperation, TypeError):
        return text == str(value)


def assert_frame_is_file(frame, path):
    """The frame holds exactly the file's header and values, row by row."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    assert list(frame.columns) == rows[0]
    assert len(frame) == len(rows) - 1
    for i, (row, values) in enumerate(zip(rows[1:], frame.itertuples(index=False))):
        for column, text, value in zip(rows[0], row, values):
            assert _same(text, value), f"row {i + 1}, {column}: file {text!r}, frame {value!r}"
