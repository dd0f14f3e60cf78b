#!/usr/bin/env bash
# `cmake --install` into a scratch prefix, from a build folder of its own: a
# fresh configure of the source, given the files that BUILD_DIR built (so
# that nothing is compiled here). With all of them it installs exactly the
# paths asked for, and the tool runs from there and draws; with the tool
# missing it fails, names the tool, and installs nothing at all.
#
#   check-install.sh SOURCE_DIR BUILD_DIR EXPECTED_PATH...   (paths under the prefix)
set -euo pipefail

source="$1"
build="$2"
shift 2
expected=("$@")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

scratch="$work/build"
cmake -S "$source" -B "$scratch" -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "the scratch build does not configure"; }

# The same files, at the same places in the scratch build.
relative() { sed "s|^$1/||" "$1/packaging/built-files.txt"; }
[ "$(relative "$build")" = "$(relative "$scratch")" ] ||
    fail "the builds differ in what they install: $(relative "$build" | tr '\n' ' ')"
tool=""
while read -r file; do
    mkdir -p "$scratch/$(dirname "$file")"
    cp -p "$build/$file" "$scratch/$file"
    if [ "$(basename "$file")" = quorrin-batch ]; then tool="$file"; fi
done < <(relative "$build")
[ -n "$tool" ] || fail "the installation holds no quorrin-batch"

# Everything: exactly the paths asked for.
cmake --install "$scratch" --prefix "$work/whole" >"$work/whole.log" 2>&1 ||
    { cat "$work/whole.log" >&2; fail "cmake --install from the whole build"; }
(cd "$work/whole" && find . ! -type d | sed 's|^\./||' | sort) >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/files.expected"
diff "$work/files.expected" "$work/files" >"$work/files.diff" ||
    fail "the installed files differ (< missing, > not expected): $(grep '^[<>]' "$work/files.diff" | tr '\n' ' ')"
# The tool finds its drawings where they were installed.
"$work/whole/bin/quorrin-batch" --seed 1 --generations 3 --quiet --out /dev/null \
    --chart "$work/chart.png" || fail "the installed quorrin-batch did not draw a chart"
[ "$(head -c 4 "$work/chart.png" | tail -c 3)" = PNG ] || fail "the chart is not a PNG"

# A build without the tool: nothing, not even the prefix's folders.
rm "$scratch/$tool"
status=0
cmake --install "$scratch" --prefix "$work/part" >"$work/part.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "cmake --install succeeded from a build that lacks the tool"
grep -q "$tool" "$work/part.log" || { cat "$work/part.log" >&2; fail "the failure does not name the tool"; }
if [ -e "$work/part" ]; then
    fail "a build that lacks the tool installed: $(cd "$work/part" && find . | tr '\n' ' ')"
fi
echo "cmake --install checked"
