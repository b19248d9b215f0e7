# Shell helpers for driving a terminal program under tmux as a person would.
# Source this file; every session lives on a private socket (-L), so tests
# may run in parallel and never touch the user's own tmux server.
#
#   tmux_start NAME COLS ROWS COMMAND...   start a detached session
#   tmux_keys NAME KEYS...                 tmux send-keys
#   tmux_capture NAME [-e]                 print the pane (with -e: SGR kept)
#   tmux_wait_for NAME TEXT [SECONDS]      wait until TEXT is on the pane
#   tmux_wait_last NAME TEXT [SECONDS]     wait until the last non-empty line is TEXT
#   tmux_wait_gone NAME [SECONDS]          wait until the pane's command ended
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

tmux_wait_for() {
  local name=$1 text=$2 limit=${3:-10} i=0
  while [ "$i" -lt $((limit * 20)) ]; do
    if tmux_capture "$name" | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
    i=$((i + 1))
  done
  echo "timed out waiting for '$text'; pane was:" >&2
  tmux_capture "$name" >&2
  return 1
}

# For checks of what a key did to the line being edited: the pane is polled,
# so a loaded machine only makes the wait longer, never the check weaker.
tmux_wait_last() {
  local name=$1 text=$2 limit=${3:-10} i=0
  while [ "$i" -lt $((limit * 20)) ]; do
    if [ "$(tmux_capture "$name" | grep -v '^$' | tail -1)" = "$text" ]; then return 0; fi
    sleep 0.05
    i=$((i + 1))
  done
  echo "timed out waiting for the last line '$text'; pane was:" >&2
  tmux_capture "$name" >&2
  return 1
}

tmux_wait_gone() {
  local name=$1 limit=${2:-10} i=0
  while [ "$i" -lt $((limit * 20)) ]; do
    if [ "$(tmux_cmd "$name" display-message -t "$name" -p '#{pane_dead}')" = 1 ]; then return 0; fi
    sleep 0.05
    i=$((i + 1))
  done
  echo "timed out waiting for the program to end" >&2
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
