import os
import shutil

import numpy as np
import pytest

import quorrin
from conftest import assert_frame_is_file, run_tool

SWEEP = ["--chance", "2,6.5", "--seed", "1-4", "--size", "6x4,5x5", "--generations", "9",
         "--every", "3", "--stop-when", "extinct"]
OUTPUTS = {"table": "t.csv", "summary": "s.csv", "stats": "st.csv", "final_seas": "f.txt"}


def outputs(suffix):
    arguments = ["--out", "t" + suffix + ".csv", "--summary", "s" + suffix + ".csv",
                 "--stats", "st" + suffix + ".csv", "--final-sea", "f" + suffix + ".txt"]
    return arguments


@pytest.fixture(scope="module")
def sweeps(tmp_path_factory):
    """One sweep whole, and the same in three shards."""
    folder = tmp_path_factory.mktemp("sweeps")
    run_tool(*SWEEP, *outputs(""), cwd=folder)
    for shard in (1, 2, 3):
        run_tool(*SWEEP, "--shard", f"{shard}/3", *outputs(f"-{shard}"), cwd=folder)
    return folder


@pytest.mark.parametrize("kind", ["table", "summary", "stats"])
def test_each_table_is_its_file(sweeps, kind):
    frame = quorrin.read(sweeps / OUTPUTS[kind])
    assert_frame_is_file(frame, sweeps / OUTPUTS[kind])
    assert frame.attrs["kind"] == kind
    assert frame.attrs["record"]["sweep"]["generations"] == 9


def test_final_seas_are_arrays_of_the_text(sweeps):
    seas = quorrin.read(sweeps / "f.txt")
    assert list(seas.columns) == ["width", "height", "chance", "seed", "generation", "sea"]
    assert len(seas) == 2 * 2 * 4
    text = (sweeps / "f.txt").read_text().splitlines()
    first = text.index("# size 5x5 chance 2 seed 1 generation " + str(seas["generation"][0]))
    assert first == 0
    assert seas["sea"][0].shape == (5, 5)
    rows = ["".join(".SM"[k] for k in row) for row in seas["sea"][0]]
    assert rows == text[1:6]
    last = seas.iloc[-1]
    assert (last["width"], last["height"], last["chance"], last["seed"]) == (6, 4, 6.5, 4)
    assert last["sea"].shape == (4, 6) and last["sea"].dtype == np.uint8


@pytest.mark.parametrize("kind", ["table", "summary", "stats", "final_seas"])
def test_shards_read_together_are_their_merge_and_the_whole_sweep(sweeps, tmp_path, kind):
    stem, extension = os.path.splitext(OUTPUTS[kind])
    shards = [sweeps / f"{stem}-{shard}{extension}" for shard in (3, 1, 2)]
    joined = quorrin.read(*shards)
    run_tool("merge", "--out", tmp_path / OUTPUTS[kind], *shards)
    for other in (quorrin.read(tmp_path / OUTPUTS[kind]), quorrin.read(sweeps / OUTPUTS[kind])):
        if kind == "final_seas":
            assert joined.drop(columns="sea").equals(other.drop(columns="sea"))
            assert all((a == b).all() for a, b in zip(joined["sea"], other["sea"]))
        else:
            assert joined.equals(other)
    assert joined.attrs["record"]["shard"] == {"count": 1, "index": 1}
    assert joined.attrs["shards"] == [str(s) for s in shards]


def test_shards_without_records_are_joined_by_their_rows(sweeps, tmp_path):
    for shard in (1, 2, 3):
        shutil.copy(sweeps / f"t-{shard}.csv", tmp_path / f"t-{shard}.csv")
    joined = quorrin.read(*[tmp_path / f"t-{shard}.csv" for shard in (2, 3, 1)])
    assert_frame_is_file(joined, sweeps / "t.csv")
    assert "record" not in joined.attrs


def test_a_missing_shard_is_named(sweeps):
    with pytest.raises(ValueError, match="shard 2/3 is not given"):
        quorrin.read(sweeps / "t-1.csv", sweeps / "t-3.csv")


def test_shards_of_other_kinds_or_sweeps_are_refused(sweeps, tmp_path):
    run_tool("--seed", "1", "--generations", "2", "--shard", "2/3", "--out", "other.csv",
             cwd=tmp_path)
    with pytest.raises(ValueError, match="quorrin-batch: merge"):
        quorrin.read(sweeps / "t-1.csv", tmp_path / "other.csv", sweeps / "t-3.csv")
    with pytest.raises(ValueError, match="quorrin-batch: merge"):
        quorrin.read(sweeps / "t-1.csv", sweeps / "s-2.csv", sweeps / "t-3.csv")


@pytest.mark.parametrize("first_line, kind", [
    ("chance,generation,runs,sharks_alive,sharks_low", "survival"),
    ("width,height,chance,generation,runs,sharks_alive", "survival"),
    ("chance,runs,sharks_gone,sharks_gone_low", "outcomes"),
    ("minnows_to_live,chance,seed,generation,sharks_clusters,sharks_largest", "spatial"),
    ("chance,seed,generation,species,bin,count", "csv"),
    ("chance,seed,generations,stopped,first_without_sharks,first_without_minnows,sharks_min,"
     "sharks_mean,sharks_max,minnows_min,minnows_mean,minnows_max,outcome,period,amplitude",
     "summary"),
])
def test_the_newer_outputs_are_told_by_their_first_line(tmp_path, first_line, kind):
    path = tmp_path / "out.csv"
    columns = first_line.split(",")
    values = ["3" if c not in ("outcome", "species") else "still" for c in columns]
    path.write_text(first_line + "\n" + ",".join(values) + "\n")
    frame = quorrin.read(path)
    assert frame.attrs["kind"] == kind
    assert list(frame.columns) == columns and len(frame) == 1


@pytest.mark.parametrize("content", [
    "", "hello\n", "a,b,c\n1,2,3\n", b"\xff\xfe\x00chance\n", "# chance 3 seed 1\n",
    "# chance 3 seed 1 generation 2\n.S\nM\n", "# chance 3 seed 1 generation 2\n.X.\n...\n",
    "chance,seed,generation,sharks,minnows,changed\n1,2,x,4,5,6\n",
    "chance,seed,generation,sharks,minnows,changed\n1,2,3\n4,5,6,7,8,9,10\n",
])
def test_files_that_are_not_the_tool_s_raise_value_error(tmp_path, content):
    path = tmp_path / "odd.csv"
    path.write_bytes(content if isinstance(content, bytes) else content.encode())
    with pytest.raises(ValueError, match="quorrin.read .*odd.csv: "):
        quorrin.read(path)


def test_missing_files_and_wrong_arguments(tmp_path, sweeps):
    with pytest.raises(FileNotFoundError, match="no such file"):
        quorrin.read(tmp_path / "none.csv")
    with pytest.raises(FileNotFoundError, match="none.csv"):
        quorrin.read(sweeps / "t-1.csv", tmp_path / "none.csv")
    with pytest.raises(ValueError, match="it is a folder"):
        quorrin.read(tmp_path)
    with pytest.raises(TypeError):
        quorrin.read()
    with pytest.raises(TypeError, match="not a path"):
        quorrin.read(5)


def test_run_length_final_seas_read_as_the_text_ones(sweeps, tmp_path):
    run_tool(*SWEEP, "--out", "t.csv", "--final-sea", "f.rle", cwd=tmp_path)
    text = quorrin.read(sweeps / "f.txt")
    runs = quorrin.read(tmp_path / "f.rle")
    assert runs.attrs["kind"] == "final_seas"
    assert runs.drop(columns="sea").equals(text.drop(columns="sea"))
    assert all(a.shape == b.shape and (a == b).all() for a, b in zip(runs["sea"], text["sea"]))


def test_run_length_shards_read_together_are_the_whole_sweep(sweeps, tmp_path):
    for shard in (1, 2):
        run_tool(*SWEEP, "--shard", f"{shard}/2", "--out", f"t-{shard}.csv", "--final-sea",
                 f"f-{shard}.rle", cwd=tmp_path)
    joined = quorrin.read(tmp_path / "f-2.rle", tmp_path / "f-1.rle")
    text = quorrin.read(sweeps / "f.txt")
    assert joined.drop(columns="sea").equals(text.drop(columns="sea"))
    assert all((a == b).all() for a, b in zip(joined["sea"], text["sea"]))


def test_statistics_with_sums_past_64_bits_read_as_exact_whole_numbers(tmp_path):
    # One cluster of 10,000 minnows: its mean cluster in millionths, squared, is 10^20.
    run_tool("--fill", "minnows", "--size", "100x100", "--generations", "2", "--out", "t.csv",
             "--stats", "st.csv", "--spatial", "sp.csv", cwd=tmp_path)
    stats = quorrin.read(tmp_path / "st.csv")
    assert_frame_is_file(stats, tmp_path / "st.csv")
    assert stats["minnows_mean_cluster_sum_squares"].tolist() == [10**20] * 3
