"""Sweeps run by quorrin-batch, returned as data frames."""

import numbers
import os
import tempfile

from quorrin import _files, _tool

# The outputs that sweep(...) can be asked for and reads back, each with the
# name of its file in the sweep's private folder.
_OUTPUTS = {
    "summary": "summary.csv",
    "final_sea": "final-sea.txt",
    "stats": "stats.csv",
    "survival": "survival.csv",
    "outcomes": "outcomes.csv",
    "spatial": "spatial.csv",
    "clusters": "clusters.csv",
}

# Options that name a file the sweep writes where the caller says.
_PATHS = {"chart", "picture", "animation", "initial"}


def _number_text(name, value):
    if isinstance(value, bool) or not isinstance(value, (numbers.Integral, numbers.Real, str)):
        raise TypeError(
            "quorrin.sweep " + name + "=" + repr(value) + ": give a number, a text or a list of them"
        )
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        value = float(value)
        return str(int(value)) if value.is_integer() else repr(value)
    return value


def _option_text(name, value):
    if isinstance(value, (list, tuple, range)):
        if not value:
            raise ValueError("quorrin.sweep " + name + "=: the list is empty; give one value or more")
        return ",".join(_number_text(name, v) for v in value)
    if isinstance(value, (str, bytes, os.PathLike)) and (name in _PATHS or name in _OUTPUTS):
        return os.path.abspath(os.fspath(value))
    return _number_text(name, value)


def sweep(**settings):
    """Runs a sweep of quorrin-batch and returns its table as a DataFrame.

    The keyword arguments are the tool's options, named as they are with
    "_" for "-": chance=, seed=, repetitions=, size=, fill=, initial=,
    minnows_to_live=, sharks_to_eat=, generations=, every=, stop_when=,
    jobs=, shard= and the rest. A list (or range) gives an option that takes
    a list every value of it: chance=range(1, 11), size=["50x50", "100x100"],
    stop_when=["extinct", "still"]. True gives a flag (quiet=True).

    Asked for with True, the summary, final_sea, stats (and the tool's other
    outputs of that kind: survival, outcomes, spatial, clusters) are read back
    too, and sweep returns a dict of DataFrames by name, the table under
    "table". chart=, picture= and animation= write where they say, and so
    does any of those outputs given a path rather than True (final_sea=
    "seas.rle" for run-length patterns); such a file is not read back.

    Each frame holds exactly what the tool wrote, with the sweep's record in
    attrs["record"]. The runs go to the tool's own workers, on every core
    unless jobs= says otherwise. A bad setting raises ValueError with the
    tool's words; a wrong type TypeError.
    """
    arguments = []
    wanted = []
    for name, value in settings.items():
        option = "--" + name.replace("_", "-")
        if name in ("out", "resume"):
            raise ValueError("quorrin.sweep " + name + "=: the sweep's files are the module's own; "
                             "write a frame where you like with its to_csv")
        if name in _OUTPUTS and value is True:
            wanted.append(name)
            continue
        if value is None or value is False:
            continue
        if value is True:
            arguments.append(option)
        else:
            arguments += [option, _option_text(name, value)]
    with tempfile.TemporaryDirectory(prefix="quorrin-") as folder:
        table = os.path.join(folder, "table.csv")
        arguments += ["--out", table]
        for name in wanted:
            arguments += ["--" + name.replace("_", "-"), os.path.join(folder, _OUTPUTS[name])]
        _tool.run(arguments, cwd=folder)
        frame = _files.read(table)
        if not wanted:
            return frame
        frames = {"table": frame}
        for name in wanted:
            frames[name] = _files.read(os.path.join(folder, _OUTPUTS[name]))
        return frames
