import subprocess
import sys
import threading
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pandas as pd
import pytest

import quorrin
from conftest import _same, run_tool
from quorrin import _tool

# Each a run of the tool: its options, and how the same sea is made in Python.
RUNS = [
    (["--seed", "1609459200", "--chance", "4"], dict(size=(100, 100), fill=("random", 1609459200),
                                                    chance=4)),
    (["--seed", "7", "--chance", "6.525", "--size", "13x7"],
     dict(size=(13, 7), fill=("random", 7), chance=6.525)),
    (["--seed", "3", "--chance", "10", "--size", "40x25", "--minnows-to-live", "2",
      "--sharks-to-eat", "4"], dict(size=(40, 25), rule=(2, 4), fill=("random", 3), chance=10)),
    (["--seed", "11", "--chance", "0.5", "--size", "3x3"],
     dict(size=(3, 3), fill=("random", 11), chance=0.5)),
    (["--fill", "sharks", "--chance", "7", "--size", "20x30"],
     dict(size=(20, 30), fill=("sharks", None), chance=7)),
    (["--fill", "minnows", "--chance", "2.25", "--size", "30x20", "--minnows-to-live", "0"],
     dict(size=(30, 20), rule=(0, 3), fill=("minnows", None), chance=2.25)),
    (["--fill", "empty", "--chance", "5"], dict(size=(100, 100), fill=("empty", None), chance=5)),
    (["--seed", "12", "--chance", "6.005", "--size", "150x130", "--minnows-to-live", "8",
      "--sharks-to-eat", "1"], dict(size=(150, 130), rule=(8, 1), fill=("random", 12), chance=6.005)),
]
GENERATIONS = 60


def make_sea(setting):
    width, height = setting["size"]
    minnows_to_live, sharks_to_eat = setting.get("rule", (3, 3))
    sea = quorrin.Sea(width, height, minnows_to_live, sharks_to_eat)
    kind, seed = setting["fill"]
    return sea.fill(kind, seed=seed)


def tool_table(tmp_path, options):
    run_tool(*options, "--generations", GENERATIONS, "--out", "t.csv", cwd=tmp_path)
    table = pd.read_csv(tmp_path / "t.csv")
    return [tuple(r) for r in table[["generation", "sharks", "minnows", "changed"]].to_numpy()]


@pytest.mark.parametrize("options, setting", RUNS)
def test_a_stepped_sea_is_the_tool_s_table_generation_by_generation(tmp_path, options, setting):
    expected = tool_table(tmp_path, options)
    sea = make_sea(setting)
    rows = [sea.row] + [sea.step(setting["chance"]) for _ in range(GENERATIONS)]
    assert rows == expected
    # Many generations in one call end where the single steps do.
    again = make_sea(setting)
    assert again.step(setting["chance"], 25) == expected[25]
    assert again.step(setting["chance"], GENERATIONS - 25) == expected[-1]
    assert again.counts == expected[-1][1:3]


@pytest.mark.parametrize("forms", [
    (6.525, Decimal("6.525"), np.float64(6.525), Fraction(261, 40)),
    (7, 7.0, np.int64(7), np.uint8(7), Decimal(7), Fraction(7)),
])
def test_a_chance_in_any_form_of_number_is_the_same_chance(forms):
    rows = [quorrin.Sea(30, 20).fill("random", seed=8).step(form, 40) for form in forms]
    assert rows == [rows[0]] * len(forms)


def test_a_sea_from_a_file_is_the_tool_s_initial_sea(tmp_path):
    rows = ["..S.M.", "SSMM..", "M....S", ".MMS.M", "S.S.S."]
    (tmp_path / "sea.txt").write_text("# a pattern\n" + "\n".join(rows) + "\n")
    for seed in (None, 5):
        options = ["--initial", "sea.txt", "--chance", "8.5"]
        options += [] if seed is None else ["--seed", str(seed)]
        expected = tool_table(tmp_path, options)
        sea = quorrin.Sea.from_file(tmp_path / "sea.txt", seed=seed)
        assert (sea.width, sea.height) == (6, 5)
        assert [sea.row] + [sea.step(8.5) for _ in range(GENERATIONS)] == expected


# A sea of one word a column, and one of three words a column, the last part-filled.
@pytest.mark.parametrize("width, height", [(9, 4), (70, 130)])
def test_cells_are_rows_from_the_top_as_the_final_sea_shows_them(tmp_path, width, height):
    run_tool("--seed", "2", "--size", f"{width}x{height}", "--chance", "6", "--generations", "5",
             "--out", "t.csv", "--final-sea", "f.txt", cwd=tmp_path)
    sea = quorrin.Sea(width, height).fill("random", seed=2)
    sea.step(6, 5)
    cells = sea.cells
    assert cells.shape == (height, width) and cells.dtype == np.uint8
    text = (tmp_path / "f.txt").read_text().splitlines()[1:]
    assert ["".join(".SM"[k] for k in row) for row in cells] == text
    # The final sea read back as an array is the same array.
    assert np.array_equal(quorrin.read(tmp_path / "f.txt")["sea"][0], cells)
    assert sea.counts == ((cells == 1).sum(), (cells == 2).sum())
    # An array back into a sea is the same sea.
    again = quorrin.Sea.from_array(cells)
    assert (again.cells == cells).all() and again.counts == sea.counts
    # The array is a copy: writing into it leaves the sea as it was.
    cells[:] = 0
    assert sea.counts == again.counts


def test_a_sea_on_several_threads_makes_the_same_generations(tmp_path):
    expected = tool_table(tmp_path, ["--seed", "4", "--chance", "6.5", "--size", "600x150"])
    for threads in (1, 3, 8):
        sea = quorrin.Sea(600, 150).fill("random", seed=4)
        sea.set_threads(threads)
        assert [sea.row] + [sea.step(6.5) for _ in range(GENERATIONS)] == expected, threads


def test_seas_keep_their_own_streams_side_by_side():
    def alone(seed):
        sea = quorrin.Sea(50, 40).fill("random", seed=seed)
        return [sea.step(5) for _ in range(30)]

    expected = {seed: alone(seed) for seed in (1, 2, 3, 4)}
    # Interleaved in one thread.
    seas = {seed: quorrin.Sea(50, 40).fill("random", seed=seed) for seed in expected}
    rows = {seed: [] for seed in expected}
    for _ in range(30):
        for seed, sea in seas.items():
            rows[seed].append(sea.step(5))
    assert rows == expected
    # In threads of their own, each stepping without the global lock.
    found = {}
    threads = [threading.Thread(target=lambda s=seed: found.__setitem__(s, alone(s)))
               for seed in expected]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert found == expected


def test_one_sea_shared_by_threads_takes_turns():
    sea = quorrin.Sea(60, 60).fill("random", seed=9)
    threads = [threading.Thread(target=lambda: sea.step(10, 50)) for _ in range(4)]
    for thread in threads:
        thread.start()
    readings = [sea.cells.sum() for _ in range(20)]
    for thread in threads:
        thread.join()
    assert sea.generation == 200 and len(readings) == 20
    alone = quorrin.Sea(60, 60).fill("random", seed=9)
    assert alone.step(10, 200) == sea.row


@pytest.mark.parametrize("make, error, words", [
    (lambda: quorrin.Sea(2, 10), ValueError,
     "width=2: 2 is outside 3 to 100000; each side is a whole number from 3 to 100000"),
    (lambda: quorrin.Sea(10, 100001), ValueError, "height=100001"),
    (lambda: quorrin.Sea(10, 10, minnows_to_live=9), ValueError,
     "minnows_to_live=9: 9 is outside 0 to 8; a shark's neighbours are 0 to 8 minnows"),
    (lambda: quorrin.Sea(10, 10, sharks_to_eat=-1), ValueError,
     "sharks_to_eat=-1: -1 is outside 0 to 8; a minnow's neighbours are 0 to 8 sharks"),
    (lambda: quorrin.Sea(10.5, 10), TypeError, ""),
    (lambda: quorrin.Sea("10", 10), TypeError, ""),
    (lambda: quorrin.Sea(5, 5).fill("fish"), ValueError,
     'kind="fish": the fill is "random", "sharks", "minnows" or "empty"'),
    (lambda: quorrin.Sea(5, 5).fill(3), TypeError, 'kind=3: the fill is "random"'),
    (lambda: quorrin.Sea(5, 5).fill("sharks", seed=1), ValueError,
     'seed=1: only the "random" fill draws a seed'),
    (lambda: quorrin.Sea(5, 5).fill("random", seed=-1), ValueError,
     "seed=-1: -1 is outside 0 to 2147483647; seeds are whole seconds"),
    (lambda: quorrin.Sea(5, 5).fill("random", seed=2.5), TypeError, "seed=2.5: not a whole"),
    (lambda: quorrin.Sea(5, 5).step(0), ValueError,
     "chance=0: 0 is not above 0; chances are tenths above 0 up to 10"),
    (lambda: quorrin.Sea(5, 5).step(-0.5), ValueError, "chance=-0.5: -0.5 is not above 0"),
    (lambda: quorrin.Sea(5, 5).step(10.5), ValueError, "chance=10.5: 10.5 is above 10"),
    (lambda: quorrin.Sea(5, 5).step(6.5255), ValueError, "6.5255 has more than 3 decimals"),
    (lambda: quorrin.Sea(5, 5).step(float("nan")), ValueError, "chance=nan: nan is not a chance"),
    (lambda: quorrin.Sea(5, 5).step(float("inf")), ValueError, "chance=inf: inf is above 10"),
    (lambda: quorrin.Sea(5, 5).step(Decimal("6.0001")), ValueError,
     "chance=6.0001: 6.0001 has more than 3 decimals"),
    (lambda: quorrin.Sea(5, 5).step("6"), TypeError, "not a number"),
    (lambda: quorrin.Sea(5, 5).step(6, -1), ValueError, "generations=-1"),
    (lambda: quorrin.Sea(5, 5).step(6, 2.0), TypeError, "generations=2.0"),
    (lambda: quorrin.Sea(5, 5).set_threads(0), ValueError, "threads=0"),
    (lambda: quorrin.Sea(5, 5).set_threads("2"), TypeError, ""),
    (lambda: quorrin.Sea.from_array(np.zeros((4,), int)), ValueError, "1 dimensions"),
    (lambda: quorrin.Sea.from_array(np.zeros((2, 5), int)), ValueError, "outside 3 to 100000"),
    (lambda: quorrin.Sea.from_array(np.zeros((4, 4))), TypeError, "float64"),
    (lambda: quorrin.Sea.from_array(np.full((4, 4), True)), TypeError, "bool"),
    (lambda: quorrin.Sea.from_array([[0, 1, 2], [2, 3, 0], [0, 0, 0]]), ValueError,
     "row 1, column 1 is 3"),
    (lambda: quorrin.Sea.from_array(np.full((3, 3), -1)), ValueError, "is -1"),
    (lambda: quorrin.Sea.from_array("sea"), TypeError, ""),
    (lambda: quorrin.Sea.from_file("/nonexistent/sea.txt"), FileNotFoundError, ""),
])
def test_bad_input_raises_the_fitting_exception(make, error, words):
    with pytest.raises(error, match=words.replace("(", r"\(")):
        make()


@pytest.mark.parametrize("text", [
    b"",
    b"# only a title\n",
    b"# only a title",
    b"...\n.X.\n...\n",
    b"...\n..\n...\n",
    b"...\n....\n...\n",
    b"..\n..\n..\n",
    b"...\n...\n",
    b"...\n\n...\n",
    b"...\n...\n...\n\n",
    b"# a\n# b\n...\n...\n...\n",
    b"...\n. .\n...\n",
    b"...\n.\t.\n...\n",
    b"...\n..\r.\n...\n",
    b"...\r\r\n...\n...\n",
    b"\xc3\xa9..\n...\n...\n",
    b"...\n...\n..\x00\n",
    b"." * 100001 + b"\n",
])
def test_a_file_that_is_no_sea_raises_value_error_in_the_tool_s_words(tmp_path, text):
    (tmp_path / "sea.txt").write_bytes(text)
    done = subprocess.run([_tool.path(), "--initial", "sea.txt", "--out", "t.csv"], cwd=tmp_path,
                          capture_output=True, text=True)
    assert done.returncode == 2
    prefix, suffix = "quorrin-batch: --initial sea.txt: ", " (see --help)\n"
    assert done.stderr.startswith(prefix) and done.stderr.endswith(suffix), done.stderr
    # The tool cuts a long line in the middle; the exception has it whole.
    head, _, tail = done.stderr[len(prefix):-len(suffix)].partition("\u2026")
    with pytest.raises(ValueError) as raised:
        quorrin.Sea.from_file(tmp_path / "sea.txt")
    words = str(raised.value)
    assert words.startswith(str(tmp_path / "sea.txt") + ": " + head) and words.endswith(tail)


@pytest.mark.parametrize("text, rows", [
    (b"...\r\n.S.\r\n..M\r\n", ["...", ".S.", "..M"]),
    (b"# title\nS..\n...\nM..", ["S..", "...", "M.."]),
    (b"#\n...\n...\n.SM\r", ["...", "...", ".SM"]),
])
def test_a_file_read_as_the_tool_reads_it(tmp_path, text, rows):
    (tmp_path / "sea.txt").write_bytes(text)
    sea = quorrin.Sea.from_file(tmp_path / "sea.txt")
    assert ["".join(".SM"[k] for k in row) for row in sea.cells] == rows


def test_help_documents_every_method():
    public = [name for name in dir(quorrin.Sea) if not name.startswith("_")]
    assert {"fill", "step", "from_array", "from_file", "cells", "counts", "generation", "row",
            "width", "height", "minnows_to_live", "sharks_to_eat", "set_threads",
            "patterns"} <= set(public)
    for name in public:
        assert (getattr(quorrin.Sea, name).__doc__ or "").strip(), name
    assert "own random stream" in quorrin.Sea.__doc__


INTERRUPTED_STEP = """
import linecache, os, signal, sys, threading, time
import quorrin
sea = quorrin.Sea(100, 100).fill("random", seed=1)
main = threading.main_thread().ident
def inside_step():
    frame = sys._current_frames()[main]
    return (frame.f_code is quorrin.Sea.step.__code__ and
            "self._step(" in linecache.getline(frame.f_code.co_filename, frame.f_lineno))
beside = []
def interrupt():
    # The main thread shows the line of the engine's step only once it is on
    # its way into it or has let go of the global lock inside it.
    while not inside_step():
        time.sleep(0.001)
    # Another sea stepped meanwhile, in this thread, as the long step goes on.
    other = quorrin.Sea(40, 30).fill("random", seed=2)
    beside.append(other.step(7, 200))
    beside.append(inside_step())
    os.kill(os.getpid(), signal.SIGINT)
threading.Thread(target=interrupt, daemon=True).start()
try:
    sea.step(6.5, 2147483647)
except KeyboardInterrupt:
    print(tuple(sea.row))
    again = quorrin.Sea(100, 100).fill("random", seed=1)
    print(tuple(again.step(6.5, sea.generation)))
    print(tuple(beside[0]), beside[1])
    print(tuple(quorrin.Sea(40, 30).fill("random", seed=2).step(7, 200)), True)
"""


def test_ctrl_c_stops_a_long_step_at_a_whole_generation_other_threads_going_on_meanwhile():
    done = subprocess.run([sys.executable, "-c", INTERRUPTED_STEP], capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    interrupted, alone, beside, beside_alone = done.stdout.splitlines()
    assert interrupted == alone
    assert eval(interrupted)[0] > 0
    # The other sea's 200 generations were made while the long step was on.
    assert beside == beside_alone


def test_patterns_are_the_tool_s_spatial_measures_and_clusters(tmp_path):
    run_tool("--seed", "3", "--size", "60x40", "--minnows-to-live", "2", "--sharks-to-eat", "4",
             "--chance", "6.5", "--generations", "30", "--every", "10", "--out", "t.csv",
             "--spatial", "sp.csv", "--clusters", "cl.csv", cwd=tmp_path)
    spatial = pd.read_csv(tmp_path / "sp.csv", dtype=str, keep_default_na=False)
    clusters = pd.read_csv(tmp_path / "cl.csv")
    sea = quorrin.Sea(60, 40, minnows_to_live=2, sharks_to_eat=4).fill("random", seed=3)
    measured = []
    for generation in (0, 10, 20, 30):
        sea.step(6.5, generation - sea.generation)
        patterns = sea.patterns()
        row = spatial[spatial["generation"] == str(generation)].iloc[0]
        for column in spatial.columns[3:]:
            assert _same(row[column], patterns[column]), (generation, column)
        for species in ("sharks", "minnows"):
            bins = clusters[(clusters["generation"] == generation) &
                            (clusters["species"] == species)]["clusters"].tolist()
            sizes = patterns[species + "_cluster_sizes"]
            assert bins[:len(sizes)] == sizes and not any(bins[len(sizes):])
        measured.append(patterns["sharks_clusters"])
    assert len(set(measured)) > 1  # the sea changed between the measures
    # An empty sea has no clusters and no Moran's I.
    empty = quorrin.Sea(10, 10).fill("empty").patterns()
    assert empty["sharks_clusters"] == 0 and empty["sharks_cluster_sizes"] == []
    assert np.isnan(empty["minnows_moran"])


def test_seas_measured_in_threads_side_by_side_are_measured_as_alone():
    def measures(seed):
        sea = quorrin.Sea(64, 48).fill("random", seed=seed)
        found = []
        for _ in range(5):
            sea.step(7, 3)
            found.append(sea.patterns())
        return found

    expected = {seed: measures(seed) for seed in range(4)}
    found = {}
    threads = [threading.Thread(target=lambda s=seed: found.__setitem__(s, measures(s)))
               for seed in expected]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert found == expected


def test_a_sea_from_a_run_length_pattern_is_the_tool_s_initial_sea(tmp_path):
    # Runs across a line end, a row's water after its last fish left out, the
    # last row left out, a two-state pattern's letters.
    (tmp_path / "sea.rle").write_text("#N a pattern\nx = 6, y = 5, rule = Quorrin-3-3\n"
                                      "2.A.B$2A2B$B4.A$.2BA\n.B$oboA!\n")
    expected = tool_table(tmp_path, ["--initial", "sea.rle", "--chance", "8.5", "--seed", "5"])
    sea = quorrin.Sea.from_file(tmp_path / "sea.rle", seed=5)
    assert sea.cells.tolist() == [[0, 0, 1, 0, 2, 0], [1, 1, 2, 2, 0, 0], [2, 0, 0, 0, 0, 1],
                                  [0, 2, 2, 1, 0, 2], [1, 0, 1, 1, 0, 0]]
    assert [sea.row] + [sea.step(8.5) for _ in range(GENERATIONS)] == expected


def test_a_final_sea_as_a_run_length_pattern_is_the_sea_of_the_text_form(tmp_path):
    for name in ("f.txt", "f.rle"):
        run_tool("--seed", "3", "--size", "70x130", "--chance", "6.5", "--generations", "4",
                 "--out", "t.csv", "--final-sea", name, cwd=tmp_path)
    text = quorrin.Sea.from_file(tmp_path / "f.txt").cells
    runs = quorrin.Sea.from_file(tmp_path / "f.rle").cells
    assert runs.shape == (130, 70) and (runs == text).all()
