# Sourced by the host-run scripts: panelapp started as a user starts it,
# until its main loop runs.
# run_to_main_loop APP ROOT OUT ERR: starts APP (under "${emu[@]}", the
# build's emulator if any) on ROOT with its start-up trace, its standard
# output into OUT and standard error into ERR, waits (at most 60 s) until
# ERR says the main loop runs or the program ends, then sends Ctrl-C; the
# exit status in $status. $pid names the running panelapp meanwhile, for
# the caller's clean-up.
run_to_main_loop() {
  local app=$1 root=$2 out=$3 err=$4
  status=0
  # ERR is emptied here, before the start: the background job truncates it
  # only once it runs, and a line left by an earlier run would otherwise
  # stop the new one before it has started.
  : >"$err"
  "${emu[@]}" "$app" --root "$root" --tool-port 0 --trace-startup >"$out" 2>"$err" &
  pid=$!
  stop_once_said "$err" '^startup: main_loop$' 600 INT
}

# stop_once_said FILE PATTERN TENTHS SIGNAL: waits (at most TENTHS tenths
# of a second) until FILE holds a line matching PATTERN or the program $pid
# ends, then sends it SIGNAL and waits for it; a failing exit status goes
# into $status. FILE must hold nothing of an earlier program: a signal
# that reaches a background job before it has started its program is
# taken by the shell's copy in it, which then runs the script's exit trap
# (the clean-up) and ends. Under user-mode emulation (qemu-arm) a signal
# to a busy many-threaded program is now and then lost on its way to the
# guest: as a user at the terminal would, the signal is sent again every
# 5 s while the program runs on, 12 times at most.
stop_once_said() {
  local file=$1 pattern=$2 tenths=$3 signal=$4 i
  for ((i = 0; i < tenths; i++)); do
    grep -qs "$pattern" "$file" && break
    running "$pid" || break
    sleep 0.1
  done
  for ((i = 0; i < 600; i++)); do
    ((i % 50 == 0)) && { kill -"$signal" "$pid" 2>/dev/null || break; }
    running "$pid" || break
    sleep 0.1
  done
  wait "$pid" || status=$?
  pid=
}

# running PID: the program has not ended (an ended child that is not yet
# waited for still answers kill -0).
running() {
  local state
  state=$(awk '/^State:/ { print $2 }' "/proc/$1/status" 2>/dev/null)
  [[ -n $state && $state != Z ]]
}
