#!/usr/bin/env bash
# Runs a command against a virtual X server of its own:
#   xserver.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGS...]
# The command finds the server's process id in QUORVEL_XSERVER_PID and its
# log in QUORVEL_XSERVER_LOG.
# The command exits with 75 to ask for one more try on a new server.
#
# The server picks its display number itself (-displayfd) and only takes one
# on which every listening socket is free. xvfb-run -a guesses a number from
# the lock files in /tmp, so on a machine where other jobs run X servers with
# another /tmp (containers sharing a network namespace) it can start on a
# number whose abstract socket belongs to someone else's server; the program
# then connects there, is refused, and ends at start-up. With a cookie of our
# own, reaching a server that is not ours fails loudly instead of silently
# drawing somewhere else.
set -euo pipefail

screen=$1
shift

dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-x.XXXXXX")
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# start_server: starts a server and sets number to its display.
start_server() {
  local cookie
  cookie=$(mcookie)
  : > "$dir/server.auth"
  : > "$dir/client.auth"
  # The server takes every cookie in its file, whatever display it names.
  xauth -q -f "$dir/server.auth" add :0 . "$cookie"
  # -noreset: by default an X server resets when its last client leaves, and
  # for that moment refuses new connections. The scripts run one short
  # client after another (xdotool, import), often with no other client left
  # (before the program starts, after it ends, between its runs): one of
  # them then now and then finds no display ("Can't open display").
  rm -f "$dir/display"
  mkfifo "$dir/display"
  Xvfb -displayfd 3 -auth "$dir/server.auth" -noreset -nolisten tcp -screen 0 "$screen" \
    3> "$dir/display" > "$dir/xvfb.log" 2>&1 &
  server=$!
  # The number arrives once the server accepts connections; if the server
  # dies first, the pipe closes empty.
  number=""
  read -r -t 60 number < "$dir/display" || true
  if [ -z "$number" ]; then
    echo "xserver.sh: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2 || true
    exit 1
  fi
  xauth -q -f "$dir/client.auth" add ":$number" . "$cookie"
}

# A command exits with 75 when its program could not reach the display at
# all: that is the machine's fault, not the program's, and it gets up to two
# more tries, each on a new server (under qemu-user a start-up now and then
# finds no display).
for attempt in 1 2 3; do
  start_server
  set +e
  DISPLAY=":$number" XAUTHORITY="$dir/client.auth" QUORVEL_XSERVER_PID="$server" \
    QUORVEL_XSERVER_LOG="$dir/xvfb.log" "$@"
  status=$?
  set -e
  kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  server=""
  [ "$status" -eq 75 ] && [ "$attempt" -lt 3 ] || break
  echo "xserver.sh: the display could not be reached; once more on a new server" >&2
done
exit $status
