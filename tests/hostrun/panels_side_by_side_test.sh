#!/usr/bin/env bash
# Panels of different models on one machine, as a user starts them:
# ./scripts/panel QV320, ./scripts/panel QV310 and ./scripts/panel qv350
# (the name in any case) side by side (no window, each on a root of its
# own) all come up live: the sample's lamp follows its bit in each one's
# own simulator (QV320 and QV310 MC-protocol, QV350 ZB). QV310 and QV320
# each say on which TCP port they serve the PC tool (two different ports;
# nobody prints "Address already in use"), and none shows an error box. A third start on a root in use is refused
# with status 1 and one message, and the panel running there goes on. A
# stop request (SIGTERM; Ctrl-C does the same) ends both with status 0.
# The script builds and runs the checkout's build/release, so this test is
# registered in that build only.
#   panels_side_by_side_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
tools=$build/board/tools
scratch=$(mktemp -d)
pids=()
# The clean-up is the test's own shell's: a background job that a signal
# reaches before it has started its program runs the exit trap as a copy
# of this shell, and must not take the scratch folder away.
main_shell=$BASHPID
cleanup() {
  [ "$BASHPID" = "$main_shell" ] || return 0
  local p
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$scratch"/*.out; do echo "--- $f"; tail -20 "$f"; done
  exit 1
}

# Starts ./scripts/panel MODEL on root NAME; its output in NAME.out.
start() {
  local model=$1 name=$2
  (cd "$src" && exec ./scripts/panel "$model" --no-view --root "$scratch/$name") >"$scratch/$name.out" 2>&1 &
  pids+=($!)
}

# Waits (at most 300 s: the script may configure and check the build)
# until the output names the PC tool's TCP port; prints the port.
# started NAME: waits as long until the script has started its panel.
started() {
  local name=$1 i
  for ((i = 0; i < 3000; i++)); do
    grep -q 'stop it:' "$scratch/$name.out" && return 0
    sleep 0.1
  done
  return 1
}

tool_port_of() {
  local name=$1 i line
  for ((i = 0; i < 3000; i++)); do
    line=$(grep -o 'TCP end: 127\.0\.0\.1:[0-9]*' "$scratch/$name.out" || true)
    if [ -n "$line" ]; then
      echo "${line##*:}"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# What the LCD of a root shows: "lamp=<colour> switch=<colour> box=<lit
# pixels in the error box's corner>", the sample's places in LCD pixels.
lcd_of() {
  local name=$1
  "$tools/fbdump" --root "$scratch/$name" "$scratch/$name.png" >/dev/null || return 1
  python3 "$src/tests/hostrun/sample_lcd.py" "$scratch/$name.png"
}

# Waits (at most 60 s) until the LCD of a root shows `want`.
shows() {
  local name=$1 want=$2 i
  for ((i = 0; i < 300; i++)); do
    [ "$(lcd_of "$name")" = "$want" ] && return 0
    sleep 0.2
  done
  echo "root $name shows: $(lcd_of "$name")"
  return 1
}

start QV320 a
port_a=$(tool_port_of a) || fail "./scripts/panel QV320 did not say its PC-tool port"
start QV310 b
port_b=$(tool_port_of b) || fail "./scripts/panel QV310 did not say its PC-tool port"
[ "$port_a" != "$port_b" ] || fail "both panels serve the PC tool on port $port_a"
start qv350 c
started c || fail "./scripts/panel qv350 did not start its panel"

# All live: the sample's lamp follows its bit in each one's own simulator
# (M100; QV350's ZB sample R0100, the first bit of word R10), and no error
# box.
for name in a b c; do
  ctl=$scratch/$name/melqsim.ctl on='set M*:100=1'
  if [ "$name" = c ]; then ctl=$scratch/$name/zbsim.ctl on='set R:10=1'; fi
  shows "$name" "lamp=grey switch=blue box=0" || fail "panel $name does not show its sample screen"
  echo "$on" >"$ctl"
  shows "$name" "lamp=green switch=blue box=0" || fail "the lamp of panel $name does not follow its PLC"
done
echo 'set R:10=0' >"$scratch/c/zbsim.ctl"
shows c "lamp=grey switch=blue box=0" || fail "the lamp of panel c does not go out with its bit"

# A third start on a's root: refused, a goes on.
status=0
(cd "$src" && ./scripts/panel QV320 --no-view --root "$scratch/a") >"$scratch/third.out" 2>&1 || status=$?
[ "$status" = 1 ] || fail "a start on a root in use ended with status $status"
lock_pid=$(cat "$scratch/a/run/panelapp.lock")
[ "$(cat "$scratch/third.out")" = "$scratch/a is in use by another panelapp (pid $lock_pid): stop that one first, or give this one a root of its own (--root DIR)" ] ||
  fail "the refusal said: $(cat "$scratch/third.out")"
kill -0 "$lock_pid" || fail "the panel on root a ended"
echo 'set M*:100=0' >"$scratch/a/melqsim.ctl"
shows a "lamp=grey switch=blue box=0" || fail "panel a stopped following its PLC after the refused start"

! grep -q 'Address already in use' "$scratch"/*.out || fail "a panel could not bind a port"

# Stopped as Ctrl-C stops them (a shell gives its background jobs SIGINT
# ignored, so the test asks with SIGTERM, which the script takes alike).
for i in 0 1 2; do
  kill -TERM "${pids[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  [ "$status" = 0 ] || fail "./scripts/panel $i ended with status $status after the stop request"
done
pids=()
echo "QV320, QV310 and QV350 side by side (PC-tool ports $port_a and $port_b); a start on a root in use was refused"
