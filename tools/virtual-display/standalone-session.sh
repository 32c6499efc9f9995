# The Standalone on a virtual display of its own, for scripts that drive it (sourced by bash):
#   standalone_session SCRIPT ARGUMENTS...  at the top: runs SCRIPT again on a virtual display with
#                                           the atoms a window manager would make, unless on one
#   start_standalone PROGRAM                starts it with a fresh home folder (no saved audio
#                                           settings), its output in $work/app.log
#   wait_for_window SECONDS                 until its top-level "Ferrovox" window is viewable; sets
#                                           window to the window's id
#   signal_standalone SIGNAL SECONDS        sends the signal and waits for the end; sets
#                                           exit_status, or fails when it runs on
# The script defines fail MESSAGE, which must exit. $work is a scratch folder removed at exit,
# with whatever still runs of the Standalone.

standalone_session() {
    if [ -z "${FERROVOX_VIRTUAL_DISPLAY:-}" ]; then
        local here
        here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
        exec "$here/run-on-virtual-display.sh" --window-manager-atoms --screen 1600x1000x24 bash "$@"
    fi
    work=$(mktemp -d)
    app_pid=""
    trap cleanup EXIT
}

cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}

# A child that has ended stays visible to kill -0 until it is reaped.
running() {
    [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status"
}

start_standalone() {
    export HOME="$work/home"
    mkdir -p "$HOME"
    unset XDG_CONFIG_HOME
    "$1" >"$work/app.log" 2>&1 &
    app_pid=$!
}

wait_for_window() {
    local deadline=$((SECONDS + $1)) status
    window=""
    until [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; do
        if ! running "$app_pid"; then
            wait "$app_pid"
            status=$?
            app_pid=""
            fail "the Standalone ended with status $status before showing its window"
        fi
        [ "$SECONDS" -lt "$deadline" ] || fail "no Ferrovox window within $1 s"
        sleep 0.2
        window=$(xwininfo -root -tree 2>/dev/null | awk '$2 == "\"Ferrovox\":" { print $1; exit }')
    done
}

signal_standalone() {
    local deadline=$((SECONDS + $2))
    kill -s "$1" "$app_pid"
    while running "$app_pid"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            kill -KILL "$app_pid"
            wait "$app_pid" 2>/dev/null
            app_pid=""
            fail "the Standalone still runs $2 s after SIG$1"
        fi
        sleep 0.1
    done
    wait "$app_pid"
    exit_status=$?
    app_pid=""
}
