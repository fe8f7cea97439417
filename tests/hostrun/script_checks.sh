# Sourced by host-run scripts: a scratch folder removed at the end (with
# the panelapp $pid still running, if any, and whatever the script's own
# cleanup_more function ends), failures counted, and programs run with
# their status and output kept. Needs "emu" (the build's emulator words,
# maybe none) and "build" (the build folder) set before.
scratch=$(mktemp -d)
chmod 755 "$scratch"
pid=
# The clean-up is the test's own shell's: a background job that a signal
# reaches before it has started its program runs the exit trap as a copy
# of this shell, and must not take the scratch folder away.
main_shell=$BASHPID
cleanup() {
  [ "$BASHPID" = "$main_shell" ] || return 0
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  if declare -F cleanup_more >/dev/null; then cleanup_more; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# run NAME PROGRAM ARGS...: a program of the build (under the emulator),
# its status in $status, its output in NAME.out and NAME.err.
run() {
  local name=$1
  shift
  run_here "$name" "${emu[@]}" "$@"
}
# run_here NAME COMMAND ARGS...: the same for a command of this machine
# (a script), never under the emulator.
run_here() {
  local name=$1
  shift
  status=0
  "$@" >"$scratch/$name.out" 2>"$scratch/$name.err" </dev/null || status=$?
}
# The models built in $build (a panelapp of their own): "models", the first
# of them as "model" and its panelapp as "app".
find_built_models() {
  models=()
  local m
  for m in QV310 QV320 QV350; do
    if [ -x "$build/$m/panelapp" ]; then models+=("$m"); fi
  done
  model=${models[0]}
  app=$build/$model/panelapp
}
# expect NAME STATUS FILE TEXT: the status and a line of FILE holding TEXT.
expect() {
  local name=$1 want=$2 file=$3 text=$4
  [ "$status" = "$want" ] || fail "$name: status $status, not $want: $(cat "$scratch/$name.err")"
  grep -qF -- "$text" "$scratch/$name.$file" || fail "$name: no '$text' in its $file: $(cat "$scratch/$name.$file")"
}
# finish SUMMARY: the status of the script.
finish() {
  if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "$1"
}
