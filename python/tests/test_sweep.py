import os

import numpy as np
import pytest

import quorrin
from conftest import assert_frame_is_file, run_tool

SWEEP = {"chance": [3, 5.5], "seed": "1-3", "size": ["5x4", "7x3"], "generations": 12,
         "every": 4, "sharks_to_eat": [2, 3]}
SWEEP_ARGUMENTS = ["--chance", "3,5.5", "--seed", "1-3", "--size", "5x4,7x3", "--generations",
                   "12", "--every", "4", "--sharks-to-eat", "2,3"]


def test_the_table_and_outputs_are_exactly_what_the_tool_writes(tmp_path):
    frames = quorrin.sweep(**SWEEP, stop_when="extinct", summary=True, stats=True,
                           final_sea=True, jobs=2)
    run_tool(*SWEEP_ARGUMENTS, "--stop-when", "extinct", "--out", "t.csv", "--summary", "s.csv",
             "--stats", "st.csv", "--final-sea", "f.txt", cwd=tmp_path)
    assert sorted(frames) == ["final_sea", "stats", "summary", "table"]
    assert_frame_is_file(frames["table"], tmp_path / "t.csv")
    assert_frame_is_file(frames["summary"], tmp_path / "s.csv")
    assert_frame_is_file(frames["stats"], tmp_path / "st.csv")
    assert frames["final_sea"].drop(columns="sea").equals(
        quorrin.read(tmp_path / "f.txt").drop(columns="sea"))
    assert frames["table"].attrs["record"]["finished"] is True
    assert frames["table"].attrs["record"]["runs"]["sweep"] == 24
    assert frames["summary"].attrs["record"]["output"]["kind"] == "summary"


def test_outcomes_and_survival_are_exactly_what_the_tool_writes(tmp_path):
    setting = {"chance": [7, 7.5], "minnows_to_live": 2, "seed": "1-6", "size": "30x20",
               "generations": 150, "stop_when": "extinct"}
    frames = quorrin.sweep(**setting, summary=True, outcome_columns=True, survival=True,
                           outcomes=True)
    run_tool("--chance", "7,7.5", "--minnows-to-live", "2", "--seed", "1-6", "--size", "30x20",
             "--generations", "150", "--stop-when", "extinct", "--out", "t.csv", "--summary",
             "s.csv", "--outcome-columns", "--survival", "sv.csv", "--outcomes", "o.csv",
             cwd=tmp_path)
    assert sorted(frames) == ["outcomes", "summary", "survival", "table"]
    for name, file in (("table", "t.csv"), ("summary", "s.csv"), ("survival", "sv.csv"),
                       ("outcomes", "o.csv")):
        assert_frame_is_file(frames[name], tmp_path / file)
    assert set(frames["summary"]["outcome"]) <= {"sharks-gone", "minnows-gone", "both-gone",
                                                 "still", "coexisting"}


def test_the_table_alone_is_a_frame_of_its_columns_and_types():
    table = quorrin.sweep(chance=4, seed=7, generations=3)
    assert list(table.columns) == ["chance", "seed", "generation", "sharks", "minnows", "changed"]
    assert table["generation"].tolist() == [0, 1, 2, 3]
    assert table["seed"].tolist() == [7] * 4
    assert all(np.issubdtype(table[c].dtype, np.integer) for c in ("sharks", "minnows", "changed"))
    # The seedless fills have no seed in the table.
    sharks = quorrin.sweep(fill="sharks", generations=2)
    assert sharks["seed"].isna().all()
    assert sharks["sharks"].iloc[0] == 100 * 100


@pytest.mark.parametrize("given, said", [
    # A seed of their own: without one, each run is seeded from the clock's
    # second, which may have turned between the two sweeps.
    ({"chance": range(1, 4), "seed": 5}, ["--chance", "1-3", "--seed", "5"]),
    ({"chance": (2.5, 7.0), "seed": 5}, ["--chance", "2.5,7", "--seed", "5"]),
    ({"seed": [9, 2], "stop_when": ["extinct", "still"]},
     ["--seed", "2,9", "--stop-when", "extinct,still"]),
    ({"repetitions": 2, "size": "20x10", "minnows_to_live": np.int64(2)},
     ["--seed", "1-2", "--size", "20x10", "--minnows-to-live", "2"]),
])
def test_keywords_are_the_options(tmp_path, given, said):
    table = quorrin.sweep(generations=5, **given)
    run_tool("--generations", "5", *said, "--out", "t.csv", cwd=tmp_path)
    assert_frame_is_file(table, tmp_path / "t.csv")


def test_an_initial_sea_is_read_from_the_caller_s_folder(tmp_path, monkeypatch):
    (tmp_path / "sea.txt").write_text("SS.\n.MM\nM..\n")
    monkeypatch.chdir(tmp_path)
    table = quorrin.sweep(initial="sea.txt", generations=2)
    assert table[["sharks", "minnows"]].iloc[0].tolist() == [2, 3]


@pytest.mark.parametrize("given, error, words", [
    ({"chance": 11}, ValueError, "--chance 11: 11 is above 10"),
    ({"size": "2x5"}, ValueError, "--size"),
    ({"no_such_option": 1}, ValueError, "--no-such-option"),
    ({"fill": "sharks", "seed": 3}, ValueError, "quorrin-batch: "),
    ({"out": "x.csv"}, ValueError, "the module's own"),
    ({"chance": []}, ValueError, "the list is empty"),
    ({"chance": {"a": 1}}, TypeError, "give a number"),
    ({"chance": [1, None]}, TypeError, "give a number"),
])
def test_bad_settings_raise_with_the_tool_s_words(given, error, words):
    with pytest.raises(error, match=words):
        quorrin.sweep(generations=2, **given)


def test_a_sweep_leaves_nothing_in_the_working_folder(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    quorrin.sweep(seed=1, generations=2, summary=True)
    assert os.listdir(tmp_path) == []


def test_an_output_given_a_path_is_written_there(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    table = quorrin.sweep(**SWEEP, summary="s.csv", final_sea=tmp_path / "f.rle", jobs=2)
    run_tool(*SWEEP_ARGUMENTS, "--out", "t.csv", "--summary", "s2.csv", "--final-sea", "f2.rle",
             cwd=tmp_path)
    assert_frame_is_file(table, tmp_path / "t.csv")
    assert (tmp_path / "s.csv").read_bytes() == (tmp_path / "s2.csv").read_bytes()
    assert (tmp_path / "f.rle").read_bytes() == (tmp_path / "f2.rle").read_bytes()
