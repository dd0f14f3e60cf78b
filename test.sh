#!/usr/bin/env bash
# Installs what is missing, builds the test build (assertions, AddressSanitizer
# and UndefinedBehaviorSanitizer on, warnings as errors) and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$root/build/test"

"$root/scripts/ensure-packages.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQUORRIN_SANITIZE=ON -DQUORRIN_WERROR=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
