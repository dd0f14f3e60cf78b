import pathlib
import re
import subprocess
import sys

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "python-example.py"


def test_the_worked_example_finds_the_transition_and_draws_it(tmp_path):
    done = subprocess.run([sys.executable, str(EXAMPLE), str(tmp_path)], capture_output=True,
                          text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    found = re.search(r"eaten out in most runs from chance ([0-9.]+)\n", done.stdout)
    assert found and 6.5 <= float(found.group(1)) <= 8.5, done.stdout
    assert "minnows beside a shark" in done.stdout
    assert (tmp_path / "python-example.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
