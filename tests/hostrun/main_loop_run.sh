# Sourced by the host-run scripts: panelapp started as a user starts it,
# until its main loop runs.
# run_to_main_loop APP ROOT OUT ERR: starts APP (under "${emu[@]}", the
# build's emulator if any) on ROOT with its start-up trace, its standard
# output into OUT and standard error into ERR, waits (at most 60 s) until
# ERR says the main loop runs or the program ends, then sends Ctrl-C; the
# exit status in $status. $pid names the running panelapp meanwhile, for
# the caller's clean-up.
run_to_main_loop() {
  local app=$1 root=$2 out=$3 err=$4 i
  status=0
  "${emu[@]}" "$app" --root "$root" --tool-port 0 --trace-startup >"$out" 2>"$err" &
  pid=$!
  for ((i = 0; i < 600; i++)); do
    grep -qs '^startup: main_loop$' "$err" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -INT "$pid" 2>/dev/null || true
  wait "$pid" || status=$?
  pid=
}
