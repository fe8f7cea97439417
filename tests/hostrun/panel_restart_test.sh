#!/usr/bin/env bash
# What ./scripts/panel does, three times on one root, as a user runs it:
# mkroot prepares (then keeps) the root with the sample project, panelapp
# reaches its main loop, Ctrl-C (SIGINT) ends it with status 0, and the
# next start finds what the run before left: the backup memory as it was,
# the buzzer log the panel wrote, the clock a user set. Also: panelapp on
# an empty folder ends at once, with one message naming mkroot.
#   panel_restart_test.sh MODEL SOURCE_DIR BUILD_DIR LIMIT_MS [EMULATOR WORDS...]
# LIMIT_MS: how long the refusal may take at most: a bound that tells a
# refusal that waits for something from a slow start, not a speed target.
set -euo pipefail
model=$1 src=$2 build=$3 limit_ms=$4
shift 4
emu=("$@")
tools=$build/board/tools
app=$build/$model/panelapp
. "$src/tests/hostrun/script_checks.sh"
# Here the first failure ends the test.
fail() {
  echo "FAIL ($model): $*"
  exit 1
}
root=$scratch/root

# Waits (at most 60 s, emulated starts are slow) until the log shows the
# main loop; false when panelapp ended before.
wait_for_main_loop() {
  local log=$1 i
  for ((i = 0; i < 600; i++)); do
    grep -qs '^startup: main_loop$' "$log" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# One start and Ctrl-C; the start-up trace is left in $scratch/run<N>.log.
run_once() {
  local n=$1 log=$scratch/run$1.log status=0
  "${emu[@]}" "$tools/mkroot" --model "$model" --root "$root" --sample "$src/samples" >"$scratch/mkroot$n.log" 2>&1 ||
    fail "mkroot before start $n: $(cat "$scratch/mkroot$n.log")"
  if [ "$n" = 1 ]; then
    "${emu[@]}" "$tools/panelsim" --root "$root" rtc set 2031-05-06 07:08:09 hold
  else
    cmp -s "$root/dev/mtd0" "$scratch/mtd0.after$((n - 1))" || fail "mkroot changed the backup memory before start $n"
    cmp -s "$root/dev/buzzer" "$scratch/buzzer.after$((n - 1))" || fail "mkroot changed the buzzer log before start $n"
  fi
  "${emu[@]}" "$app" --root "$root" --tool-port 0 --trace-startup >"$scratch/out$n.log" 2>"$log" &
  pid=$!
  wait_for_main_loop "$log" || fail "start $n did not reach the main loop: $(tail -5 "$log")"
  if [ "$model" = QV350 ]; then
    [ -L "$root/dev/ttymxc1.peer" ] || fail "start $n: no serial stand-in at dev/ttymxc1.peer"
  fi
  kill -INT "$pid"
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "start $n ended with status $status after Ctrl-C"
  cp "$root/dev/mtd0" "$scratch/mtd0.after$n"
  cp "$root/dev/buzzer" "$scratch/buzzer.after$n"
  if [ "$n" -gt 1 ]; then
    [ "$(stat -c %s "$root/dev/buzzer")" -gt "$(stat -c %s "$scratch/buzzer.after$((n - 1))")" ] ||
      fail "start $n did not add to the buzzer log of the starts before"
  fi
  # Nothing the panel says repeats on every pass of a loop.
  local repeated
  repeated=$(cat "$log" "$scratch/out$n.log" | grep -v '^startup: ' | sort | uniq -c | awk '$1 > 3' || true)
  [ -z "$repeated" ] || fail "start $n repeated a message: $repeated"
  ! grep -q 'open(/dev/ttymxc' "$log" "$scratch/out$n.log" || fail "start $n could not open its serial port"
  [ ! -e "$root/dev/ttymxc1.peer" ] || fail "start $n left its serial stand-in link behind"
}

for n in 1 2 3; do run_once "$n"; done

[ "$("${emu[@]}" "$tools/panelsim" --root "$root" rtc show)" = "rtc 2031-05-06 07:08:09" ] ||
  fail "the clock set before the first start was lost"

# An empty folder: one message naming mkroot, a non-zero status, no wait.
mkdir "$scratch/empty"
start_ns=$(date +%s%N)
status=0
"${emu[@]}" "$app" --root "$scratch/empty" >"$scratch/empty.out" 2>"$scratch/empty.err" || status=$?
elapsed_ms=$((($(date +%s%N) - start_ns) / 1000000))
[ "$status" != 0 ] || fail "panelapp on an empty folder ended with status 0"
[ "$elapsed_ms" -le "$limit_ms" ] || fail "panelapp on an empty folder took $elapsed_ms ms"
[ "$(wc -l <"$scratch/empty.err")" = 1 ] && [ ! -s "$scratch/empty.out" ] ||
  fail "panelapp on an empty folder said: $(cat "$scratch/empty.out" "$scratch/empty.err")"
grep -q "mkroot --model $model --root $scratch/empty" "$scratch/empty.err" ||
  fail "the message does not name mkroot: $(cat "$scratch/empty.err")"
[ -z "$(ls -A "$scratch/empty")" ] || fail "panelapp wrote into the empty folder"
echo "$model: three starts kept the root; an empty folder was refused in $elapsed_ms ms"
