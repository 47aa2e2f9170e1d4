# Sourced by the scripts that need a display. Virtual displays (Xvfb), each with the screen the
# tests expect, 1600x1000 at 24 bits:
#
#   start_virtual_displays <count>
#       Starts <count> displays for a test run, one per parallel test job, and writes the CTest
#       resource file that names them; qb_display_ctest_args holds the arguments that hand it to
#       ctest. Every test labelled gui or host asks CTest for one display
#       (cmake/QbHelpers.cmake) and has it to itself while it runs; its program points DISPLAY at
#       it first thing (tests/support/DisplayConnection.h). Sets XAUTHORITY. Call it in the script
#       itself, not in a subshell: the servers stop when the calling shell exits, however it ends
#       (its EXIT trap, which this sets; and each server's parent-death signal, should the shell
#       be killed outright).
#   with_virtual_display <command> [args...]
#       One display of its own for one command, DISPLAY pointing at it.
#
# -noreset keeps a server up between clients. Without it Xvfb resets whenever its last client
# leaves (between two test programs, as CTest starts one per test case), and a program that
# connects during the reset loses its connection: it died of SIGPIPE on its first write.
#
# Display numbers: each server is started on a number of our choosing and takes it only if no
# other server holds it (Xvfb's lock file is taken atomically; a taken number makes it quit, and
# the next number is tried), so parallel runs on one machine never race for a number as
# `xvfb-run -a` does (it picks a free number, then starts the server). The numbers start far from
# :0, where JUCE connects when DISPLAY is unset, as it is for the tests that need no display.
qb_display_args=(-screen 0 1600x1000x24 -noreset -nolisten tcp)

qb_display_dir=""
qb_display_ctest_args=()
qb_display_numbers=()
qb_display_pids=()

stop_virtual_displays() {
    local pid
    for pid in "${qb_display_pids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    for pid in "${qb_display_pids[@]}"; do
        wait "$pid" 2> /dev/null || true
    done
    qb_display_pids=()
    qb_display_numbers=()
    if [ -n "$qb_display_dir" ]; then
        rm -rf "$qb_display_dir"
    fi
    qb_display_dir=""
}

start_virtual_displays() {
    local count="$1"
    trap stop_virtual_displays EXIT
    # An interrupted run still ends through EXIT, with the usual status for the signal.
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    qb_display_dir="$(mktemp -d "${TMPDIR:-/tmp}/qb-displays.XXXXXX")"
    export XAUTHORITY="$qb_display_dir/Xauthority"
    touch "$XAUTHORITY"
    local cookie
    cookie="$(mcookie)"

    # All servers start at once; each is waited for until it writes its number (-displayfd: it
    # takes clients from then on) or quits, and one that quit is replaced on the next number.
    local next=$((200 + RANDOM % 400)) tries=0 n pid
    local -A starting=()
    local deadline=$((SECONDS + 120))
    while [ $((${#qb_display_numbers[@]} + ${#starting[@]})) -lt "$count" ] || [ ${#starting[@]} -gt 0 ]; do
        while [ $((${#qb_display_numbers[@]} + ${#starting[@]})) -lt "$count" ]; do
            if [ $tries -ge $((count + 50)) ]; then
                echo "virtual-display: no free display number in $tries tries; last server's output:" >&2
                cat "$qb_display_dir/log.$((next - 1))" >&2 || true
                exit 1
            fi
            n=$next
            next=$((next + 1))
            tries=$((tries + 1))
            xauth -q -f "$XAUTHORITY" add ":$n" . "$cookie"
            setpriv --pdeathsig TERM Xvfb ":$n" -displayfd 3 -auth "$XAUTHORITY" "${qb_display_args[@]}" \
                3> "$qb_display_dir/ready.$n" > "$qb_display_dir/log.$n" 2>&1 &
            starting[$n]=$!
            qb_display_pids+=("$!")
        done
        for n in "${!starting[@]}"; do
            pid="${starting[$n]}"
            if grep -qx "$n" "$qb_display_dir/ready.$n" 2> /dev/null; then
                qb_display_numbers+=("$n")
                unset "starting[$n]"
            elif ! kill -0 "$pid" 2> /dev/null; then
                wait "$pid" 2> /dev/null || true
                xauth -q -f "$XAUTHORITY" remove ":$n"
                unset "starting[$n]"
            fi
        done
        if [ ${#starting[@]} -gt 0 ]; then
            if [ $SECONDS -ge $deadline ]; then
                echo "virtual-display: Xvfb took over two minutes to start; its output:" >&2
                for n in "${!starting[@]}"; do cat "$qb_display_dir/log.$n" >&2 || true; done
                exit 1
            fi
            sleep 0.05
        fi
    done

    local resources="$qb_display_dir/displays.json"
    qb_display_ctest_args=(--resource-spec-file "$resources")
    {
        printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": ['
        local separator=""
        for n in "${qb_display_numbers[@]}"; do
            printf '%s{"id": "%s", "slots": 1}' "$separator" "$n"
            separator=", "
        done
        printf ']}]}\n'
    } > "$resources"
}

with_virtual_display() {
    (
        # A display of its own, also inside a script that started displays for its tests.
        qb_display_dir=""
        qb_display_numbers=()
        qb_display_pids=()
        start_virtual_displays 1
        status=0
        DISPLAY=":${qb_display_numbers[0]}" "$@" || status=$?
        exit "$status"
    )
}
