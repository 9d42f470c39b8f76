# Sourced by the end-to-end scripts, which set `runner` (the emulator of a
# cross build, empty for a native one), the paths of make_background,
# make_kit and layout_points, WAIT_LIMIT, `pid` and a `fail` of their own.

# The run folder the program starts in, made in the current folder: the
# configuration, the background, one sample of the starter kit, and the
# layout's points for the clicks.
make_run_folder() {
  mkdir -p data/gui samples saves
  printf '128\n0\n0\n0' > quorvel.conf
  "${runner[@]}" "$make_background" data/gui/background.bmp
  "${runner[@]}" "$make_kit" kit >/dev/null
  cp kit/kick.wav samples/kick.wav
  "${runner[@]}" "$layout_points" > points.txt
}

# wait_for_end WHY: waits for the program ($pid) to end, failing with WHY
# after WAIT_LIMIT seconds; its exit status is left in `status`.
wait_for_end() {
  local end=$((SECONDS + WAIT_LIMIT))
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -ge $end ] && fail "$1"
    sleep 0.1
  done
  status=0
  wait "$pid" || status=$?
  pid=""
}
