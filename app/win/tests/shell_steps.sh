# Sourced by the program's shell tests, after testing/wine_wait.sh: steps of
# a user at the X display (xdotool), each after the state it needs.

visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }  # title regex
gone() { ! visible "$1"; }
window_of() { xdotool search --onlyvisible --name "$1" | head -n 1; }
x_focus_in() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# Gives the window Wine's foreground and the X focus; keys sent before both
# are there go elsewhere. A real click on its title bar does both for an
# unmanaged window (the test prefix); a managed one without a window manager
# (the run command's prefix) takes the X focus, and with it the foreground,
# only when set.
take_focus() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 8)) click 1
  x_focus_in "$1" || xdotool windowfocus "$1"
  wait_until "the X focus in window $1" x_focus_in "$1"
}

# The shown window titled exactly so, with the focus; its id on output.
focused_window() {
  wait_until "a shown window \"$1\"" visible "^$1\$" || return 1
  focused_id=$(window_of "^$1\$")
  take_focus "$focused_id" >&2 || return 1
  echo "$focused_id"
}

# Answers the box a start without capture drivers shows ("No Capture Driver
# Found.") with Enter, as a user would.
answer_capture_error() {
  focused_window Error >/dev/null || return 1
  xdotool key Return
  wait_until 'the box "Error" closed' gone '^Error$'
}
