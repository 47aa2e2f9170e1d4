# Sourced by the scripts that need a display. One virtual display for a whole run:
#
#   with_virtual_display <command> [args...]
#
# -noreset keeps the server up between clients. Without it Xvfb resets whenever its last client
# leaves (between two test programs, as CTest starts one per test case), and a program that
# connects during the reset loses its connection: it died of SIGPIPE on its first write.
qb_display_args="-screen 0 1600x1000x24 -noreset"

with_virtual_display() {
    xvfb-run -a --server-args="$qb_display_args" "$@"
}
