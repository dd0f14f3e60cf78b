#!/usr/bin/env bash
# Installs what is missing, builds the test build (assertions, AddressSanitizer
# and UndefinedBehaviorSanitizer on) and the optimised build without
# sanitizers, both with warnings as errors, and runs every test in both: the
# suite passes however fast the build is. The tests that need the optimised
# build (label "soak") are made in it alone.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$root/build/test"
release="$root/build/release"

"$root/scripts/ensure-packages.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
    -DQUORRIN_SANITIZE=ON -DQUORRIN_WERROR=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DQUORRIN_WERROR=ON
cmake --build "$release" -j"$(nproc)"
ctest --test-dir "$release" --output-on-failure -j"$(nproc)"
