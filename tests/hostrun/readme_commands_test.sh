#!/usr/bin/env bash
# Every command line README.md shows, run so that the README cannot drift
# from the scripts and tools:
#  - the lines of its code blocks and every `span` that starts with one of
#    the panel's scripts or programs are taken;
#  - a usage line (with placeholders such as DIR or [...]) runs the program
#    with --help, which must succeed and name every option and word of the
#    line; panelapp's runs it on a prepared scratch root until Ctrl-C;
#  - a concrete line runs as written, in a scratch folder, with
#    build/release/ standing for this build and out/ for a scratch out/
#    whose roots mkroot prepared first (as ./scripts/panel does); a
#    simulator serves until it says where, then SIGTERM ends it;
#  - a simulator line followed by "ln -sfn /dev/pts/N ROOT/dev/NODE" is a
#    PLC for the panel: it serves on, the link takes the terminal it
#    names, and a panelapp line on that root must show the sample's
#    screen 1 without an error box (fbdump's picture) before Ctrl-C;
#  - cmake and ctest lines: each -D names a cache variable of the project
#    (or of CMake) and a toolchain file they name exists;
#  - a line that names QV320 (and no other model) runs for QV310 and QV350
#    too, the model's name put in its place, where those models are built,
#    unless its comment says it is for one model only.
#   readme_commands_test.sh SOURCE_DIR BUILD_DIR [EMULATOR WORDS...]
set -euo pipefail
src=$1 build=$2
shift 2
emu=("$@")
scratch=$(mktemp -d)
pid=
# A simulator serving a root's serial node (its pid, its terminal) and
# the root linked at it.
server_pid=
served_pts=
linked_root=
live_runs=0
# The clean-up is the test's own shell's: a background job that a signal
# reaches before it has started its program runs the exit trap as a copy
# of this shell, and must not take the scratch folder away.
main_shell=$BASHPID
cleanup() {
  [ "$BASHPID" = "$main_shell" ] || return 0
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill -KILL "$server_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
checked=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The candidate lines, one a line: code-block lines (comments cut), then
# the backtick spans of the text (wrapped lines joined) that start with a
# script or program of the panel.
perl -e '
  local $/; my $t = <>;
  my @out;
  for my $l (split /\n/, $t) {
    # A line for one model alone says so in its comment ("# QV320 only").
    if ($l =~ /^    (\S.*)$/) { my $c = $1; my $one = $c =~ /#.*\bonly\b/ ? "!" : ""; $c =~ s/\s+#.*$//; push @out, $one . $c; }
  }
  (my $prose = $t) =~ s/^    \S.*$//mg;
  $prose =~ s/\n[ \t]*/ /g;
  while ($prose =~ /`([^`]+)`/g) {
    my $s = $1;
    # A program named alone is a mention, not a command line.
    push @out, $s if $s =~ m{^(\./scripts/\S+|(\S*/)?(mkroot|mksample|panelsim|fbdump|panelview|zbsim|zb7sim|melqsim|omronsim|panelapp))\s};
  }
  print "$_\n" for @out;
' "$src/README.md" >"$scratch/lines"

# Where a program of the README lives in this build.
program_path() {
  local word=$1
  case "$word" in
    build/release/*) echo "$build/${word#build/release/}" ;;
    mkroot | panelsim | fbdump | panelview) echo "$build/board/tools/$word" ;;
    zbsim | zb7sim | melqsim | omronsim | mksample) echo "$build/board/tools/$word/$word" ;;
    *) echo "" ;;
  esac
}

is_usage_line() {
  [[ "$1" =~ [][|()] ]] || [[ " $1 " =~ \ (DIR|M|N|V|X|Y|MS|LINE|PORT|FILE|OUT\.png|HEX)\  ]]
}

. "$src/tests/hostrun/main_loop_run.sh"
# Runs panelapp on a root until its main loop runs, then Ctrl-C: status 0.
# Its exit status stays in $panelapp_status for the failure message.
run_panelapp() {
  local log=$scratch/panelapp.log status
  run_to_main_loop "$1" "$2" /dev/null "$log"
  panelapp_status=$status
  grep -qs '^startup: main_loop$' "$log" && [ "$status" = 0 ]
}

# Runs a simulator until it says what it serves, then SIGTERM: status 0.
run_server() {
  local out=$scratch/server.out status=0
  : >"$out"
  "${emu[@]}" "$@" >"$out" 2>&1 &
  pid=$!
  stop_once_said "$out" ' on ' 300 TERM
  grep -qs ' on ' "$out" && [ "$status" = 0 ]
}

# Starts a simulator as the PLC of a panel: it serves on, its terminal in
# $served_pts, once it says where (at most 30 s).
start_server() {
  local out=$scratch/server.out i
  : >"$out"
  "${emu[@]}" "$@" >"$out" 2>&1 &
  server_pid=$!
  for ((i = 0; i < 300; i++)); do
    served_pts=$(grep -o ' on /dev/pts/[0-9]*' "$out" | head -1 | cut -c5-) || true
    [ -n "$served_pts" ] && return 0
    running "$server_pid" || break
    sleep 0.1
  done
  return 1
}
stop_server() {
  local status=0
  if [ -n "$server_pid" ]; then
    pid=$server_pid server_pid=
    stop_once_said /dev/null '^$' 0 TERM
  fi
  served_pts= linked_root=
  return "$status"
}

# Runs panelapp on a root linked at a simulator until the LCD shows the
# sample's screen 1 without an error box (at most 120 s: under an
# emulator or a sanitizer the start alone takes a while), then Ctrl-C:
# status 0. What the LCD showed last stays in $shown.
run_panelapp_live() {
  local app=$1 root=$2 log=$scratch/panelapp.log status=0 i
  shown=
  : >"$log"
  "${emu[@]}" "$app" --root "$root" --tool-port 0 --trace-startup >/dev/null 2>"$log" &
  pid=$!
  for ((i = 0; i < 600; i++)); do
    if grep -qs '^startup: main_loop$' "$log" &&
      "${emu[@]}" "$build/board/tools/fbdump" --root "$root" "$scratch/live.png" >/dev/null 2>&1; then
      shown=$(python3 "$src/tests/hostrun/sample_lcd.py" "$scratch/live.png")
      [ "$shown" = "lamp=grey switch=blue box=0" ] && break
    fi
    running "$pid" || break
    sleep 0.2
  done
  stop_once_said "$log" '^startup: main_loop$' 600 INT
  panelapp_status=$status
  [ "$shown" = "lamp=grey switch=blue box=0" ] && [ "$status" = 0 ]
}

check_cmake_line() {
  local line=$1 word name file
  for word in $line; do
    case "$word" in
      -D*=*)
        name=${word#-D}
        name=${name%%=*}
        if [ "$name" = CMAKE_TOOLCHAIN_FILE ]; then
          file=${word#*=}
          [ -f "$src/$file" ] || fail "$line: no toolchain file $file"
        elif [[ "$name" != CMAKE_* ]] && ! grep -rqs --include=CMakeLists.txt --include=*.cmake -e "$name" "$src/CMakeLists.txt" "$src/cmake"; then
          fail "$line: the project has no cache variable $name"
        fi
        ;;
    esac
  done
}

check_usage_line() {
  local line=$1 prog=$2 help=$scratch/help.out word
  if [[ "$prog" == */panelapp ]]; then
    local model
    model=$(basename "$(dirname "$prog")")
    "${emu[@]}" "$build/board/tools/mkroot" --model "$model" --root "$scratch/app-root-$model" >/dev/null ||
      fail "$line: mkroot for $model failed"
    run_panelapp "$prog" "$scratch/app-root-$model" ||
      fail "$line: panelapp did not start and stop (status $panelapp_status): $(tail -3 "$scratch/panelapp.log")"
    return
  fi
  if ! "${emu[@]}" "$prog" --help >"$help" 2>&1; then
    fail "$line: --help failed"
    return
  fi
  # Every option and literal word of the line is in the usage text.
  for word in $(echo "$line" | tr '[]()|' '     '); do
    case "$word" in
      ./scripts/* | */* | ...) ;;
      --*[a-z] | [a-z]*[a-z])
        grep -q -e "$word" "$help" || fail "$line: '$word' is not in the usage of $prog"
        ;;
    esac
  done
}

# A QV320 line runs for every model this build has.
models=()
for m in QV310 QV320 QV350; do
  if [ -x "$build/$m/panelapp" ]; then models+=("$m"); fi
done
while IFS= read -r line; do
  if [[ "$line" == '!'* ]]; then
    echo "${line#!}"
    continue
  fi
  echo "$line"
  if [[ "$line" == *QV320* && "$line" != *QV310* && "$line" != *QV350* ]]; then
    for m in "${models[@]}"; do
      if [ "$m" != QV320 ]; then echo "${line//QV320/$m}"; fi
    done
  fi
done <"$scratch/lines" >"$scratch/lines.models"
mv "$scratch/lines.models" "$scratch/lines"

# Roots the concrete lines use are prepared as ./scripts/panel does.
for r in $(grep -o 'out/root-QV3[0-9]0' "$scratch/lines" | sort -u); do
  [ -x "$build/${r#out/root-}/panelapp" ] || continue
  "${emu[@]}" "$build/board/tools/mkroot" --model "${r#out/root-}" --root "$scratch/$r" >/dev/null || fail "mkroot $r"
done

# The scratch folder is this test's alone: should another process remove
# it, every later line would fail for that reason alone. The test then
# stops with one message that says so, with the processes running then.
vanished() {
  echo "FAIL: the scratch folder $scratch was removed from outside the test, after the line: $1"
  if command -v ps >/dev/null; then ps -N --pid 2 --ppid 2 -o pid,ppid,pgid,stat,etimes,args | cut -c1-200; fi
  exit 1
}
previous="(none)"
mapfile -t all_lines <"$scratch/lines"
for ((n = 0; n < ${#all_lines[@]}; n++)); do
  line=${all_lines[n]}
  next=${all_lines[n + 1]:-}
  [ -d "$scratch" ] || vanished "$previous"
  previous=$line
  [ -n "$line" ] || continue
  read -r -a words <<<"$line"
  first=${words[0]}
  checked=$((checked + 1))
  case "$first" in
    ln)
      # The link of a root's serial node at the terminal of the simulator
      # the line before started.
      if [[ ! "$line" =~ ^ln\ -sfn\ /dev/pts/N\ (out/[^ ]+)/dev/ttymxc[01]$ ]]; then
        fail "$line: not a link of a serial node at a simulator's terminal"
      elif [ -z "$served_pts" ]; then
        fail "$line: no simulator serves before it"
      else
        linked_root=$scratch/${BASH_REMATCH[1]}
        ln -sfn "$served_pts" "$scratch/${words[3]}" || fail "$line: the link failed"
      fi
      continue
      ;;
    ./scripts/*)
      # The scripts install and build: only their usage is run.
      if ! out=$("$src/$first" --help 2>&1) || [[ "$out" != usage:* ]]; then
        fail "$line: $first --help failed"
      fi
      continue
      ;;
    cmake | ctest)
      check_cmake_line "$line"
      continue
      ;;
  esac
  prog=$(program_path "$first")
  # panelview is built only where SDL2 is found (not in the cross build).
  if [[ "$prog" == */panelview ]] && [ ! -e "$prog" ]; then
    echo "skipped (panelview not built here): $line"
    continue
  fi
  # The benchmarks are built only where Google Benchmark is wanted (not in
  # the sanitizer build).
  if [[ "$prog" == */bench/* ]] && [ ! -e "$prog" ]; then
    echo "skipped (benchmarks not built here): $line"
    continue
  fi
  # A model this build leaves out (-DPANEL_MODELS).
  if [[ "$line" =~ (QV3[0-9]0) ]] && [ ! -x "$build/${BASH_REMATCH[1]}/panelapp" ]; then
    echo "skipped (${BASH_REMATCH[1]} not built here): $line"
    continue
  fi
  if [ -z "$prog" ] || [ ! -x "$prog" ]; then
    fail "$line: $first is not a program of this build"
    continue
  fi
  if is_usage_line "$line"; then
    check_usage_line "$line" "$prog"
    continue
  fi
  args=("${words[@]:1}")
  args=("${args[@]//out\//$scratch/out/}")
  case "$prog" in
    */zbsim | */zb7sim | */melqsim | */omronsim)
      if [[ "$next" == "ln "*/dev/pts/N* ]]; then
        stop_server || fail "the simulator before this line did not end at SIGTERM: $line"
        start_server "$prog" "${args[@]}" || fail "$line: did not serve: $(cat "$scratch/server.out")"
      else
        run_server "$prog" "${args[@]}" || fail "$line: did not serve: $(cat "$scratch/server.out")"
      fi
      ;;
    */panelapp)
      if [ -n "$linked_root" ] && [ "${args[1]}" = "$linked_root" ]; then
        live_runs=$((live_runs + 1))
        run_panelapp_live "$prog" "${args[1]}" ||
          fail "$line: the panel did not show the sample's screen 1 without an error box (status $panelapp_status; the LCD: $shown): $(tail -3 "$scratch/panelapp.log")"
        stop_server || fail "$line: its simulator did not end at SIGTERM"
      else
        run_panelapp "$prog" "${args[1]}" ||
          fail "$line: panelapp did not start and stop (status $panelapp_status): $(tail -3 "$scratch/panelapp.log")"
      fi
      ;;
    *)
      (cd "$scratch" && "${emu[@]}" "$prog" "${args[@]}") >"$scratch/run.out" 2>&1 ||
        fail "$line: $(cat "$scratch/run.out")"
      ;;
  esac
done
[ -d "$scratch" ] || vanished "$previous"
[ -z "$linked_root" ] || fail "no panelapp line runs on $linked_root, linked at a simulator"
# "A project of your own" runs the panel against its PLC as written.
[ "$live_runs" -gt 0 ] || fail "no example runs panelapp on a root linked at a PLC simulator"
stop_server || fail "a simulator did not end at SIGTERM"

echo "$checked README command lines checked"
[ "$failures" = 0 ]
