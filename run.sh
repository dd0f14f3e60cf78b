#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and starts it.
# With no DISPLAY (a server, a container), it starts a private X display and
# serves it over VNC on the loopback address only.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$root/build/release"

"$root/scripts/ensure-packages.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ ! -f "$root/window/CMakeLists.txt" ]; then
    cmake --build "$build" -j"$(nproc)"
    echo "Built the simulation and its benchmarks; there is no window yet."
    exit 0
fi
cmake --build "$build" -j"$(nproc)" --target quorrin
program="$build/window/quorrin"

if [ -n "${DISPLAY:-}" ]; then
    exec "$program"
fi

# No display: a private X server, and a VNC server that listens on 127.0.0.1
# only (never on another address), without a password since only this
# machine can reach it.
work="$(mktemp -d)"
xvfb_pid="" vnc_pid=""
cleanup() {
    if [ -n "$vnc_pid" ]; then kill "$vnc_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkfifo "$work/displayfd"
# A session without a display usually has no runtime folder either.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    mkdir -m 700 "$work/runtime"
    export XDG_RUNTIME_DIR="$work/runtime"
fi
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" 2>/dev/null &
xvfb_pid=$!
read -r -t 30 number <"$work/displayfd"
export DISPLAY=":$number"

x11vnc -display "$DISPLAY" -localhost -listen 127.0.0.1 -noipv6 -autoport 5900 \
    -forever -shared -nopw >"$work/vnc.log" 2>&1 &
vnc_pid=$!
port=""
for _ in $(seq 100); do
    port="$(sed -n 's/^PORT=//p' "$work/vnc.log" | head -n 1)"
    [ -n "$port" ] && break
    sleep 0.1
done

cat <<TXT
No display is set, so the program runs on a private X display ($DISPLAY).
Watch and use it with a VNC viewer on 127.0.0.1:${port:-5900}; from another machine,
tunnel first: ssh -L ${port:-5900}:127.0.0.1:${port:-5900} <this machine>.
Close the window, or press Ctrl+C here, to stop the program and both servers.
TXT
"$program"
