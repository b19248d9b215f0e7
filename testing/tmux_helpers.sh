# Shell helpers for driving a terminal program under tmux as a person would.
# Source this file; every session lives on a private socket (-L), so tests
# may run in parallel and never touch the user's own tmux server.
#
#   tmux_start NAME COLS ROWS COMMAND...   start a detached session
#   tmux_keys NAME KEYS...                 tmux send-keys
#   tmux_capture NAME [-e]                 print the pane (with -e: SGR kept)
#   tmux_wait_for NAME TEXT [SECONDS]      wait until TEXT is on the pane
#   tmux_wait_line NAME REGEX [SECONDS]    wait until a line matches REGEX (ERE)
#   tmux_wait_last NAME TEXT [SECONDS]     wait until the last non-empty line is TEXT
#   tmux_wait_gone NAME [SECONDS]          wait until the pane's command ended
#   tmux_poll SECONDS COMMAND...           wait until COMMAND succeeds
# SECONDS defaults to 30.
#   tmux_stop NAME                         kill the server of NAME, remove its socket

TMUX_HELPER_SOCKET_PREFIX="ntk-$$"

tmux_cmd() {
  local name=$1; shift
  tmux -L "$TMUX_HELPER_SOCKET_PREFIX-$name" -f /dev/null "$@"
}

tmux_start() {
  local name=$1 cols=$2 rows=$3; shift 3
  tmux_cmd "$name" new-session -d -s "$name" -x "$cols" -y "$rows" "$@"
  tmux_cmd "$name" set-option -t "$name" remain-on-exit on >/dev/null
}

tmux_keys() {
  local name=$1; shift
  tmux_cmd "$name" send-keys -t "$name" "$@"
}

tmux_capture() {
  local name=$1; shift
  tmux_cmd "$name" capture-pane -t "$name" -p "$@"
}

# Every wait polls its condition until it holds or LIMIT seconds of wall
# time have passed (a loaded or instrumented run only makes it longer, never
# the check weaker); the caller checks what it waited for, not a later
# capture of its own.
#   tmux_poll LIMIT COMMAND...   run COMMAND every 50 ms until it succeeds
tmux_poll() {
  local limit=$1 end
  shift
  end=$(($(date +%s) + limit))
  while :; do
    "$@" && return 0
    [ "$(date +%s)" -ge "$end" ] && return 1
    sleep 0.05
  done
}

tmux_has_text() { tmux_capture "$1" | grep -qF -- "$2"; }
tmux_has_line() { tmux_capture "$1" | grep -qE -- "$2"; }
tmux_last_is() { [ "$(tmux_capture "$1" | grep -v '^$' | tail -1)" = "$2" ]; }
tmux_pane_dead() { [ "$(tmux_cmd "$1" display-message -t "$1" -p '#{pane_dead}')" = 1 ]; }

tmux_wait_for() {
  local name=$1 text=$2 limit=${3:-30}
  tmux_poll "$limit" tmux_has_text "$name" "$text" && return 0
  echo "timed out after ${limit}s waiting for '$text'; pane was:" >&2
  tmux_capture "$name" >&2
  return 1
}

# tmux_wait_line NAME REGEX [SECONDS]: a line of the pane matches the
# extended regular expression.
tmux_wait_line() {
  local name=$1 re=$2 limit=${3:-30}
  tmux_poll "$limit" tmux_has_line "$name" "$re" && return 0
  echo "timed out after ${limit}s waiting for a line /$re/; pane was:" >&2
  tmux_capture "$name" >&2
  return 1
}

# For checks of what a key did to the line being edited.
tmux_wait_last() {
  local name=$1 text=$2 limit=${3:-30}
  tmux_poll "$limit" tmux_last_is "$name" "$text" && return 0
  echo "timed out after ${limit}s waiting for the last line '$text'; pane was:" >&2
  tmux_capture "$name" >&2
  return 1
}

tmux_wait_gone() {
  local name=$1 limit=${2:-30}
  tmux_poll "$limit" tmux_pane_dead "$name" && return 0
  echo "timed out after ${limit}s waiting for the program to end" >&2
  return 1
}

# Exit status of the pane's command (after tmux_wait_gone).
tmux_status() {
  tmux_cmd "$1" display-message -t "$1" -p '#{pane_dead_status}'
}

tmux_stop() {
  tmux_cmd "$1" kill-server 2>/dev/null || true
  # tmux leaves the socket file behind when its server ends.
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$TMUX_HELPER_SOCKET_PREFIX-$1"
}
