# Sourced by the scripts that start Velmora and wait for it (run.sh,
# run-win32.sh, test-win32-gui.sh): bounded waits that say what happened.

# wait_url URL [SECONDS]: until URL answers; 1 when it never does.
wait_url() {
    _deadline=$(( $(date +%s) + ${2:-10} ))
    while ! curl -sf -o /dev/null "$1"; do
        [ "$(date +%s)" -lt "$_deadline" ] || return 1
        sleep 0.2
    done
}

# wait_window PID TITLE [SECONDS]: prints the id of the first visible window
# whose title is exactly TITLE. When the process PID ends first or the time
# runs out, says which on standard error and returns 1.
wait_window() {
    _deadline=$(( $(date +%s) + ${3:-60} ))
    while :; do
        _id=$(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -n 1 || true)
        if [ -n "$_id" ]; then
            echo "$_id"
            return 0
        fi
        if ! kill -0 "$1" 2>/dev/null; then
            _rc=0
            wait "$1" 2>/dev/null || _rc=$?
            echo "the program ended (exit status $_rc) before its window \"$2\" appeared" \
                "(a crash, or another instance already running)" >&2
            return 1
        fi
        if [ "$(date +%s)" -ge "$_deadline" ]; then
            echo "no window \"$2\" appeared within ${3:-60} s" >&2
            return 1
        fi
        sleep 0.5
    done
}
