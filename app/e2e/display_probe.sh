# Sourced by the end-to-end scripts, which run under xserver.sh and set
#   trap 'display_failed "$step" "$BASH_COMMAND" $?' ERR
# A command of the script's own that fails (an xdotool, import or convert
# call) then ends the run with a message naming the step and the command,
# and saying whether the virtual display could still be reached and whether
# its server still runs: a lost display reports itself as such instead of
# ending the script silently.
display_failed() {
  local step=$1 command=$2 status=$3 server="still runs"
  # In a command substitution the caller sees the failure and decides.
  [ "$BASH_SUBSHELL" -eq 0 ] || return "$status"
  trap - ERR
  if [ -n "${QUORVEL_XSERVER_PID:-}" ] && ! kill -0 "$QUORVEL_XSERVER_PID" 2>/dev/null; then
    server="has ended"
  fi
  if xdotool getmouselocation >/dev/null 2>&1; then
    echo "FAIL during step \"$step\": \`$command\` failed with status $status" \
      "(the display $DISPLAY can still be reached)" >&2
  else
    echo "FAIL during step \"$step\": the display $DISPLAY was lost (its X server $server)" \
      "when \`$command\` failed with status $status" >&2
    if [ -n "${QUORVEL_XSERVER_LOG:-}" ]; then
      echo "--- the X server's log" >&2
      cat "$QUORVEL_XSERVER_LOG" >&2 || true
    fi
  fi
  exit 1
}
