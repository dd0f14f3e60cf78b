#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree into a folder of
# its own and checks it without installing anything: the files it holds, the
# Depends that dpkg-shlibdeps worked out, that apt would install it, that its
# batch tool runs from the unpacked package, that the tool's man page is whole
# and the documentation is there, and that lintian finds no error.
#
#   check-package.sh BUILD_DIR VERSION EXPECTED_PATH...
set -euo pipefail

build="$1"
version="$2"
shift 2
expected=("$@")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb="$work/quorrin_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$work")"

# The files: exactly the paths asked for (folders aside), nothing outside /usr.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
grep -v '/$' "$work/files" | sort >"$work/files.plain"
printf '%s\n' "${expected[@]}" | sort >"$work/files.expected"
diff "$work/files.expected" "$work/files.plain" >"$work/files.diff" ||
    fail "the package's files differ (< missing, > not expected): $(grep '^[<>]' "$work/files.diff" | tr '\n' ' ')"
if grep -v '^/usr/' "$work/files" | grep -v '^/$' | grep -q .; then
    fail "the package installs outside /usr: $(grep -v '^/usr/' "$work/files" | grep -v '^/$' | tr '\n' ' ')"
fi

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorrin ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
depends="$(field Depends)"
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins \
    ${QUORRIN_EXPECT_DEPENDS:-}; do
    tr ',' '\n' <<<"$depends" | sed -e 's/^ *//' -e 's/ .*//' | grep -Fqx -- "$needed" ||
        fail "Depends lacks $needed: $depends"
done
for field_name in Maintainer Section Priority Description; do
    [ -n "$(field "$field_name")" ] || fail "the package has no $field_name"
done

# apt would install it here, dependencies and all (a simulation: nothing changes).
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get install --simulate"; }

# The batch tool runs from the unpacked package.
if grep -qx /usr/bin/quorrin-batch "$work/files"; then
    dpkg-deb -x "$deb" "$work/root"
    out="$("$work/root/usr/bin/quorrin-batch" --version)" || fail "quorrin-batch --version failed"
    grep -q -- "$version" <<<"$out" || fail "quorrin-batch --version says '$out', not $version"
    # Its drawings, a plugin it finds where the package puts it.
    "$work/root/usr/bin/quorrin-batch" --seed 1 --generations 3 --quiet --out /dev/null \
        --chart "$work/chart.png" || fail "quorrin-batch did not draw a chart"
    [ "$(head -c 4 "$work/chart.png" | tail -c 3)" = PNG ] || fail "the chart is not a PNG"
fi

# The Python module, where the package holds it: Debian's python3 imports it
# from the unpacked package, it runs the tool the package put beside it, and
# its sea steps on the engine as the tool does.
# QUORRIN_PYTHON_ENV holds what a sanitized build's module needs loaded first.
if grep -qx /usr/lib/python3/dist-packages/quorrin/__init__.py "$work/files"; then
    [ -d "$work/root" ] || dpkg-deb -x "$deb" "$work/root"
    modules="$work/root/usr/lib/python3/dist-packages"
    env ${QUORRIN_PYTHON_ENV:-} PYTHONPATH="$modules" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import sys, quorrin, quorrin._tool
assert quorrin.__file__.startswith(sys.argv[1]), quorrin.__file__
assert quorrin._tool.path() == sys.argv[2], quorrin._tool.path()
table = quorrin.sweep(seed=1, generations=3)
assert list(table["generation"]) == [0, 1, 2, 3], table
last = tuple(table[["generation", "sharks", "minnows", "changed"]].iloc[-1])
stepped = quorrin.Sea().fill("random", seed=1).step(table["chance"].iloc[-1], 3)
assert stepped == last, (stepped, last)
' "$modules" "$work/root/usr/bin/quorrin-batch" >"$work/python.log" 2>&1 ||
        fail "python3 cannot use the packaged module: $(tr '\n' ' ' <"$work/python.log")"
fi

# The documentation: the README and the changelog, compressed as Debian
# keeps them.
root="$work/root"
[ -d "$root" ] || dpkg-deb -x "$deb" "$root"
for doc in README.md.gz changelog.gz; do
    gzip -t "$root/usr/share/doc/quorrin/$doc" 2>/dev/null || fail "/usr/share/doc/quorrin/$doc is not gzip'd"
done
[ "$(zcat "$root/usr/share/doc/quorrin/README.md.gz" | head -n 1)" = "# Quorrin" ] ||
    fail "/usr/share/doc/quorrin/README.md.gz is not the README"

# The batch tool's man page: it renders without a warning, has a section for
# each of its matters, gives every exit status, describes every option that
# the tool's --help lists (an entry of its own) and names those of the
# subcommands.
page="$root/usr/share/man/man1/quorrin-batch.1.gz"
manual="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$work/man.log" | col -b)"
[ ! -s "$work/man.log" ] || fail "man quorrin-batch warns: $(tr '\n' ' ' <"$work/man.log")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS OUTPUTS RECORDS RESUME MERGE CHECK CHART \
    "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -qx -- "$section" <<<"$manual" || fail "man quorrin-batch has no section $section"
done
statuses="$(sed -n '/^EXIT STATUS$/,/^[A-Z]/p' <<<"$manual")"
for status in 0 1 2 130; do
    grep -Eq "^ +$status +[a-z]" <<<"$statuses" || fail "man quorrin-batch does not give exit status $status"
done
tool="$root/usr/bin/quorrin-batch"
# The options that a --help lists, one a line of its own.
options_of() { sed -n 's/^  \(-[a-z],\)\{0,1\}\(--[a-z][a-z-]*\).*/\2/p'; }
source_text="$(zcat "$page")"
entries="$(awk 'after_tp { print } { after_tp = ($0 == ".TP") }' <<<"$source_text")"
options="$("$tool" --help | options_of)"
[ -n "$options" ] || fail "quorrin-batch --help lists no options"
for option in $options; do
    grep -Eq -- "^\.B[IR]? (.* )?${option//-/\\\\-}( |$)" <<<"$entries" ||
        fail "man quorrin-batch has no entry for $option"
done
for option in $({ "$tool" merge --help && "$tool" chart --help; } | options_of); do
    grep -qF -- "${option//-/\\-}" <<<"$source_text" || fail "man quorrin-batch does not name $option"
done

# lintian: no error. Its warnings are printed for the reader.
status=0
lint="$(lintian --fail-on error "$deb" 2>&1)" || status=$?
grep -v 'running with root privileges' <<<"$lint" || true
[ "$status" -eq 0 ] || fail "lintian reports errors"
echo "package $(basename "$deb") checked"
