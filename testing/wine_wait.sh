# Sourced by the Wine tests' shell scripts (TELVANO_TESTING_DIR is this
# folder, set by CTest): waits on a state, never a time.
#
# wait_until <what> <command> [arguments...]
#   Runs the command until it succeeds; after TELVANO_WAIT_S seconds (default
#   60: a loaded two-core machine is slow, a healthy one answers at once)
#   reports what it waited for and what the display shows (wine_report.sh,
#   screenshot in TELVANO_REPORT_DIR or the current folder) and fails.
wait_until() {
  wait_what=$1
  shift
  wait_end=$(($(date +%s) + ${TELVANO_WAIT_S:-60}))
  until "$@"; do
    if [ "$(date +%s)" -ge "$wait_end" ]; then
      wine_report "waited in vain for: $wait_what (${TELVANO_WAIT_S:-60} s)"
      return 1
    fi
    sleep 0.05  # the poll's pace, not a wait for anything
  done
}

wine_report() {
  sh "$TELVANO_TESTING_DIR/wine_report.sh" "$1" "${TELVANO_REPORT_DIR:-.}"
}
