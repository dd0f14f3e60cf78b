#!/usr/bin/env bash
# Installs what is missing, builds the optimised programs and starts the window.
# With no DISPLAY (a server, a container), it starts a private X display that
# only this user can reach, and serves it on the loopback address only, over
# VNC and as a web page (noVNC, through websockify), behind a fresh password
# that it prints.
#
# Every process it starts ends with it: when the program or a server ends,
# on Ctrl+C, on TERM, INT or HUP sent to the script alone (as a supervisor
# does), and even when the script is killed outright (SIGKILL).
#
# The steps are the functions below, in the order main runs them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$root/build/release"
program="$build/window/quorrin"

work=""       # the private folder of the display's files
children=()   # processes started in the background, oldest first
building=""   # the build step under way: a process group of its own
guard=""      # this script's end of the pipe to the watcher
number=""     # the private display's number
display_pid="" # the X server
port=""       # the VNC server's port
vnc_pid=""    # the VNC server
web_port=""   # the web bridge's port
web_pid=""    # the web bridge
password=""   # the VNC password of this start

# Whether process $1 still runs (a child that has ended but was not yet
# waited for does not).
running() {
    local stat
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    stat="${stat##*) }"
    [ "${stat%% *}" != Z ]
}

# Whether something listens on 127.0.0.1, port $1.
listening() {
    grep -q "^ *[0-9]*: $(printf '0100007F:%04X' "$1") 00000000:0000 0A " /proc/net/tcp
}

# The sockets (their inode numbers) that listen on TCP port $1, on any
# address.
listeners() {
    awk -v port="$(printf ':%04X' "$1")" \
        '$4 == "0A" && substr($2, length($2) - 4) == port { print $10 }' \
        /proc/net/tcp /proc/net/tcp6
}

# Whether process $1 itself listens on port $2.
listens_on() {
    local inode
    while read -r inode; do
        if find "/proc/$1/fd" -lname "socket:\[$inode\]" 2>/dev/null | grep -q .; then
            return 0
        fi
    done < <(listeners "$2")
    return 1
}

# Ends every process started here, newest first: TERM, then KILL for any that
# is still there a second later. Then removes the private folder.
# shellcheck disable=SC2317  # run by the EXIT trap
stop_all() {
    trap '' INT TERM HUP
    # What ends now, killed here or crashed with the server it needed, is
    # not news: Bash's notes of it ("Segmentation fault") would come after
    # the line that said why everything stops.
    exec 2>/dev/null
    local pid i
    if [ -n "$building" ]; then kill -TERM -- "-$building" 2>/dev/null || true; fi
    for ((i = ${#children[@]} - 1; i >= 0; i--)); do
        kill -TERM "${children[i]}" 2>/dev/null || true
    done
    for _ in $(seq 20); do
        local left=""
        for pid in "${children[@]}" $building; do
            if running "$pid"; then left=1; fi
        done
        [ -z "$left" ] && break
        sleep 0.05
    done
    if [ -n "$building" ]; then kill -KILL -- "-$building" 2>/dev/null || true; fi
    for pid in "${children[@]}"; do
        if running "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "$work" ]; then rm -rf -- "$work"; fi
}

# The watcher: a process of a session of its own that tidies up after the
# script, however the script ends. A trap cannot see SIGKILL, so the watcher
# waits instead for the end of a pipe that only the script holds open (its
# children are started without it); the kernel closes it when the script
# dies. The script tells it, down the pipe, the private folder (before the
# folder is made) and the process group of the build step under way. At the
# end of the pipe it ends that group (TERM, then KILL a second later) and
# removes the folder if it is still there and this user's. The servers and
# the program end by their parent-death signal (start_child).
# shellcheck disable=SC2317  # run in a shell of its own
watch_over() {
    trap '' INT TERM HUP
    local line folder="" group=""
    while IFS= read -r line; do
        case "$line" in
            "folder "*) folder="${line#folder }" ;;
            "group "*) group="${line#group }" ;;
        esac
    done
    if [ -n "$group" ] && kill -TERM -- "-$group" 2>/dev/null; then
        for _ in $(seq 20); do
            kill -0 -- "-$group" 2>/dev/null || break
            sleep 0.05
        done
        kill -KILL -- "-$group" 2>/dev/null || true
    fi
    if [ -n "$folder" ] && [ -d "$folder" ] && [ ! -L "$folder" ] && [ -O "$folder" ]; then
        rm -rf -- "$folder"
    fi
}

start_watcher() {
    exec {guard}> >(exec setsid "$BASH" -c "$(declare -f watch_over); watch_over" >/dev/null)
}

# Tells the watcher a line (see watch_over).
tell_watcher() {
    printf '%s\n' "$1" >&"$guard"
}

# Starts "$@" in the background as a child that ends when this script does,
# by whatever means it ends: the kernel sends it TERM when the script dies
# (setpriv's parent-death signal; it is kept across exec, so the server
# itself has it). The little shell between them checks that the script is
# still its parent once the signal is set, so a script killed just before
# takes the child with it too. The child does not inherit the watcher's pipe.
# Redirections of the call apply to the child. Its pid is added to children.
start_child() {
    # shellcheck disable=SC2016  # expanded by the little shell
    setpriv --pdeathsig TERM -- /bin/sh -c '[ "$PPID" = "$1" ] || exit 1; shift; exec "$@"' \
        child "$$" "$@" {guard}>&- &
    children+=($!)
}

# Stops everything when the script ends, however a signal or the steps end it.
set_traps() {
    trap stop_all EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# Runs a build step in a process group of its own, in the background, and
# waits for it: a signal to this script is then acted on at once, and ends
# the whole step.
build_step() {
    local status=0
    setsid "$@" {guard}>&- &
    building=$!
    tell_watcher "group $building"
    wait "$building" || status=$?
    building=""
    tell_watcher "group "
    return "$status"
}

# Says what failed, with the last lines of its log, and ends the script (and
# with it everything it started).
fail() {
    echo "run.sh: $1. The last lines of its output:" >&2
    tail -n 5 "$2" | sed 's/^/    /' >&2
    exit 1
}

# An installation is not cut short halfway: signals wait until it is done.
install_packages() {
    "$root/scripts/ensure-packages.sh"
}

# One configure and build at a time in the build folder: a second run.sh
# started meanwhile waits for the first, then finds the program built. It
# builds all that `cmake --install` copies: both programs, the batch tool's
# drawings and the man pages (the target `installation`), and no tests, even
# in a build folder configured with them.
build_program() {
    mkdir -p "$build"
    build_step flock "$build" cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    build_step flock "$build" cmake --build "$build" -j"$(nproc)" --target installation
}

# With no session bus, the D-Bus library that Qt loads would start one of its
# own that outlives the program. An address where no bus can ever be (/dev/null
# is no folder) keeps it from trying.
keep_off_a_stray_bus() {
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
        export DBUS_SESSION_BUS_ADDRESS="unix:path=/dev/null/no-session-bus"
    fi
}

# The display's files lie in a folder that only this user can enter. The
# watcher learns its name before it is made, so that no moment is left in
# which the script could die and leave it behind; mkdir refuses a name that
# is already taken, and another is tried.
make_private_folder() {
    local name
    umask 077
    for _ in 1 2 3; do
        name="$(mktemp -d -u)"
        tell_watcher "folder $name"
        if mkdir -- "$name"; then
            work="$name"
            break
        fi
    done
    if [ -z "$work" ]; then
        echo "run.sh: cannot make a private folder in ${TMPDIR:-/tmp}." >&2
        exit 1
    fi
    # A session without a display usually has no runtime folder either.
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        mkdir "$work/runtime"
        export XDG_RUNTIME_DIR="$work/runtime"
    fi
}

# A private X server that lets in only the clients holding its cookie: a
# fresh random one, in an entry that fits any display number (the number is
# known only once the server runs). xauth reads the entry from its input, so
# the cookie is on no command line.
start_display() {
    local cookie
    cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
    export XAUTHORITY="$work/xauthority"
    : >"$XAUTHORITY"
    printf 'ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 %s\n' "$cookie" |
        xauth -q -f "$XAUTHORITY" nmerge -

    # The server writes its number into a file once it takes clients.
    : >"$work/display"
    start_child Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$XAUTHORITY" \
        3>"$work/display" >"$work/xvfb.log" 2>&1
    display_pid=$!
    for _ in $(seq 300); do
        read -r number <"$work/display" || true
        if [ -n "$number" ] || ! running "$display_pid"; then break; fi
        sleep 0.1
    done
    [ -n "$number" ] || fail "the X server did not start" "$work/xvfb.log"
    export DISPLAY=":$number"
}

# A fresh password for each start (the first 8 characters are all that VNC
# uses), given to x11vnc on its input and kept in its obscured form in the
# private folder.
make_password() {
    password="$(head -c 6 /dev/urandom | base64 | tr '/+' '_-')"
    printf '%s\n%s\ny\n' "$password" "$password" |
        x11vnc -storepasswd "$work/vncpasswd" >"$work/storepasswd.log" 2>&1 ||
        fail "the VNC password could not be stored" "$work/storepasswd.log"
}

# A VNC server that listens on 127.0.0.1 only and asks for the password.
# It serves the program's window alone, at its own size, so that a laptop's
# browser shows it whole: the window's inside is 821 x 552 pixels, and its
# form places it at 369, 308 on the screen (window/Unit1.dfm; no window
# manager moves it). A message box of the program stands over the window.
# The desktop's name, which the web page takes as its title, is the program's.
# It reads the screen without shared memory: segments of its own would
# outlive an x11vnc that is killed, until the machine has none left.
# x11vnc takes the first free port from 5900 + the display number (the number
# is this display's own, so two of these scripts look at different ports
# first). It reports the port once it listens there; a second server that
# took the same port a moment before makes it give up, so it is tried again.
start_vnc() {
    for _ in 1 2 3; do
        start_child x11vnc -display "$DISPLAY" -rfbauth "$work/vncpasswd" -noremote \
            -localhost -listen 127.0.0.1 -noipv6 -autoport "$((5900 + number))" \
            -clip 821x552+369+308 -desktop Quorrin -forever -shared -noshm \
            >"$work/vnc.log" 2>&1
        vnc_pid=$!
        for _ in $(seq 150); do
            port="$(sed -n 's/^PORT=//p' "$work/vnc.log" | head -n 1)"
            if [ -n "$port" ] && listening "$port"; then return 0; fi
            port=""
            running "$vnc_pid" || break
            sleep 0.1
        done
        kill "$vnc_pid" 2>/dev/null || true
        wait "$vnc_pid" 2>/dev/null || true
        unset 'children[-1]'
    done
    fail "the VNC server did not start" "$work/vnc.log"
}

# The web page: Debian's noVNC, served with a WebSocket bridge to the VNC
# server by websockify, on 127.0.0.1 only and the first free port from 6080.
# The bridge adds no way in: the page asks for the VNC password, which goes
# to the VNC server as before. websockify runs as one process (its library
# server, with threads, rather than a process for each connection), so that
# it ends whole with this script. A port that someone else takes, even a
# moment before, makes it give up, and the next one is tried; giving up for
# any other reason is a failure.
start_web() {
    local candidate
    for ((candidate = 6080; candidate < 6180; candidate++)); do
        if [ -n "$(listeners "$candidate")" ]; then continue; fi
        start_child websockify --libserver --web /usr/share/novnc \
            "127.0.0.1:$candidate" "127.0.0.1:$port" >"$work/web.log" 2>&1
        web_pid=$!
        for _ in $(seq 150); do
            if listens_on "$web_pid" "$candidate"; then
                web_port=$candidate
                return 0
            fi
            running "$web_pid" || break
            sleep 0.1
        done
        kill "$web_pid" 2>/dev/null || true
        wait "$web_pid" 2>/dev/null || true
        unset 'children[-1]'
        # Taken meanwhile: someone listens there now, or held it when the
        # bridge asked for it (and may have let it go since).
        if [ -z "$(listeners "$candidate")" ] &&
            ! grep -q 'Address already in use' "$work/web.log"; then
            break
        fi
    done
    fail "the web bridge did not start" "$work/web.log"
}

# The page's address connects at once and shows the window as it is, at its
# own size, neither scaled nor resized.
print_banner() {
    local page="http://127.0.0.1:$web_port/vnc.html?autoconnect=true&resize=off"
    printf '%s\n' \
        "No display is set, so the program runs on a private X display ($DISPLAY)." \
        "Open $page in a web browser," \
        "or connect a VNC viewer to 127.0.0.1:$port. Either asks for the password: $password" \
        "(a new password for each start). From another machine, tunnel first:" \
        "ssh -L $web_port:127.0.0.1:$web_port -L $port:127.0.0.1:$port <this machine>" \
        "and open the same address there." \
        "Close the window, or press Ctrl+C here, to stop the program and the servers."
}

# Whether the X server still serves its clients: a client of its own gets an
# answer. A server on its way out, killed or shutting down on TERM, has
# closed its clients' connections and answers no more, for a while before it
# is seen to have ended; one that answers for nothing in 10 seconds counts as
# gone too. The client runs as a child, so that a signal is acted on at once
# (and Bash's notes of the children killed meanwhile are not wanted).
x_server_answers() {
    running "$display_pid" || return 1
    start_child timeout 10 xdpyinfo >/dev/null 2>&1
    wait "${children[-1]}" 2>/dev/null
}

# Runs the program, in the background so that a signal reaches this script's
# traps at once, and waits until it or a server ends. The program and the
# servers need each other, so the script ends then, and with it the rest:
# with status 0 when the window was closed, and otherwise 1 and which of them
# ended.
run_program() {
    local program_pid ended="" status=0 what
    start_child "$program"
    program_pid=$!
    # (Bash's note of a child killed by a signal is not wanted here.)
    wait -n -p ended "$program_pid" "$display_pid" "$vnc_pid" "$web_pid" 2>/dev/null ||
        status=$?
    if [ "$ended" = "$program_pid" ] && [ "$status" -eq 0 ]; then
        exit 0
    fi
    # Which one is seen to end first tells nothing: the X server's clients,
    # the program and the VNC server, end as soon as it goes, and often
    # before it is seen to have ended. It is the cause whenever it no longer
    # answers. The other servers' ends take nothing with them.
    if ! x_server_answers; then
        what="the X server ended"
    elif ! running "$vnc_pid"; then
        what="the VNC server ended"
    elif ! running "$web_pid"; then
        what="the web bridge ended"
    else
        what="the program ended with status $status"
    fi
    echo "run.sh: $what, so the rest is stopped too." >&2
    exit 1
}

main() {
    start_watcher
    set_traps
    install_packages
    build_program
    keep_off_a_stray_bus
    if [ -n "${DISPLAY:-}" ]; then
        exec "$program" {guard}>&-
    fi
    make_private_folder
    start_display
    make_password
    start_vnc
    start_web
    print_banner
    run_program
}

main "$@"
