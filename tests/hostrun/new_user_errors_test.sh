#!/usr/bin/env bash
# Where a new user met silence, each met as the user meets it: the program
# started as a user starts it, its exit status and what it says.
#  - panelapp --help: the usage, status 0; an unknown option: the usage,
#    status 2; no --root: refused, status 2, before it touches anything;
#  - bootmark --help: the usage, status 0; a device it cannot open:
#    status 1 and no flag printed;
#  - a missing driver file: the slot and what the panel does without it
#    on the terminal (the panel runs on, status 0 at Ctrl-C);
#  - another model's root: refused (status 1) with commands that work,
#    and the suggested mkroot --reset does;
#  - a root the user cannot write (another user's): refused at start with
#    one message, status 1 (run as an unprivileged user, so only when
#    this test runs as root and can start one, or as another user);
#  - a corrupt configuration: the file named;
#  - a root with no project: panelapp says once what is missing and the
#    commands that add the sample, and those commands do;
#  - a mistyped root: panelsim, fbdump and panelview say "no such root"
#    (one line, status 2);
#  - a PC-tool port another program holds (QV310, QV320): panelapp says
#    so with the way out (--tool-port N, 0 for a free one);
#  - ./scripts/panel: a model name in any case is taken, a word that is
#    neither a model nor an option, an unknown option and an unknown PLC
#    family are refused (status 2) before it builds; another model's root
#    is refused (status 1) with the script's own ways out;
#  - ./scripts/panel run as a user runs it (in the checkout's build/release
#    only, as it builds there): closing its window (under Xvfb, also with
#    SIGINT ignored as in a background job), Ctrl-C and a panel that fails
#    each end every process it started, status 0 for the first two; the simulator of each family prints on its
#    terminal what the banner says it prints; a sample file a former start
#    left unchanged in the root makes way for the sample as the build makes
#    it now, a file the user changed stays;
#  - the error box: the README names the codes a host user meets and the
#    README's picture of the window shows no error box.
#   new_user_errors_test.sh SOURCE_DIR BUILD_DIR [EMULATOR WORDS...]
set -euo pipefail
src=$1 build=$2
shift 2
emu=("$@")
tools=$build/board/tools
. "$src/tests/hostrun/script_checks.sh"
# A ./scripts/panel run (a process group of its own) and the display it
# shows on, when the test ends early.
panel_pid=
xvfb=
cleanup_more() {
  if [ -n "$panel_pid" ]; then
    kill -TERM -- "-$panel_pid" 2>/dev/null || true
    wait "$panel_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb" ]; then
    kill -TERM "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
}

. "$src/tests/hostrun/main_loop_run.sh"
# Runs panelapp on a root until its main loop, then Ctrl-C; the standard
# error in NAME.err, the status in $status.
run_until_main_loop() {
  run_to_main_loop "$2" "$3" "$scratch/$1.out" "$scratch/$1.err"
}

find_built_models

# panelapp's options.
run help "$app" --help
expect help 0 out "usage: panelapp --root DIR"
run unknown "$app" --root "$scratch/none" --bogus
expect unknown 2 err "usage: panelapp --root DIR"
grep -q -- "--bogus" "$scratch/unknown.err" || fail "unknown: the option is not named: $(cat "$scratch/unknown.err")"
# The board's own build (PANEL_BOARD_BUILD) runs at / without --root, as
# the board starts it: never started so here.
if grep -qx 'PANEL_BOARD_BUILD:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "skipped (the board's build runs at / without --root): panelapp without --root"
else
  run noroot "$app"
  expect noroot 2 err "panelapp: no --root DIR"
fi

# bootmark.
run bootmark_help "$build/tools/bootmark/bootmark" --help
expect bootmark_help 0 out "usage: bootmark [--root DIR] [-u] [VALUE]"
mkdir "$scratch/empty"
run bootmark_open "$build/tools/bootmark/bootmark" --root "$scratch/empty"
expect bootmark_open 1 err "open($scratch/empty/dev/mmcblk0): No such file or directory"
[ ! -s "$scratch/bootmark_open.out" ] || fail "bootmark printed a flag it could not read: $(cat "$scratch/bootmark_open.out")"

# A missing driver file: the slot named, and what the panel does.
for m in "${models[@]}"; do
  plc=MC
  [ "$m" = QV350 ] && plc=ZB
  "${emu[@]}" "$tools/mksample/mksample" --model "$m" --plc "$plc" "$scratch/sample-$m" >/dev/null
  "${emu[@]}" "$tools/mkroot" --model "$m" --root "$scratch/nodriver-$m" --sample "$scratch/sample-$m" >/dev/null
  rm "$scratch/nodriver-$m/qv/data/system/01-51-00000000"
  run_until_main_loop nodriver-$m "$build/$m/panelapp" "$scratch/nodriver-$m"
  expect nodriver-$m 0 err "panelapp: PLC driver slot 0: no usable driver file ($scratch/nodriver-$m/qv/data/system/01-51-00000000): the panel shows the no-driver screen (E108) and talks to no PLC"
done

# Another model's root: both ways out work.
if ((${#models[@]} > 1)); then
  other=${models[1]}
  "${emu[@]}" "$tools/mkroot" --model "$other" --root "$scratch/other" >/dev/null
  run othermodel "$app" --root "$scratch/other"
  expect othermodel 1 err "panelapp: $scratch/other is a $other root and this panelapp is $model's: start $build/$other/panelapp --root $scratch/other, or make it a new $model root (its backup memory and data files are thrown away) with: mkroot --model $model --root $scratch/other --reset"
  run_until_main_loop other-app "$build/$other/panelapp" "$scratch/other"
  [ "$status" = 0 ] || fail "the suggested $other panelapp did not run: $(tail -3 "$scratch/other-app.err")"
  run reset "$tools/mkroot" --model "$model" --root "$scratch/other" --reset
  [ "$status" = 0 ] || fail "the suggested mkroot --reset failed: $(cat "$scratch/reset.err")"
  run_until_main_loop reset-app "$app" "$scratch/other"
  [ "$status" = 0 ] || fail "panelapp on the reset root did not run: $(tail -3 "$scratch/reset-app.err")"
fi

# A root the user cannot write: another user's. As root, the panelapp runs
# as the unprivileged user nobody on a root of root's.
"${emu[@]}" "$tools/mkroot" --model "$model" --root "$scratch/theirs" >/dev/null
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  if ! command -v setpriv >/dev/null || ! "${as_user[@]}" test -x "$app"; then
    echo "skipped (no unprivileged user can run $app): the root of another user"
    as_user=()
  fi
else
  # The tests' own user cannot be made another; the root is then made
  # unwritable to it as another user's is.
  chmod -R a-w "$scratch/theirs"
  as_user=(env)
fi
if ((${#as_user[@]})); then
  status=0
  "${as_user[@]}" "${emu[@]}" "$app" --root "$scratch/theirs" >"$scratch/theirs.out" 2>"$scratch/theirs.err" </dev/null || status=$?
  expect theirs 1 err "panelapp: cannot write $scratch/theirs (Permission denied): the panel writes its root, so it runs on a root of your own: make one with: mkroot --model $model --root DIR"
  [ "$(wc -l <"$scratch/theirs.err")" = 1 ] || fail "theirs: more than one message: $(cat "$scratch/theirs.err")"
  [ ! -e "$scratch/theirs/run/panelapp.lock" ] || fail "theirs: the refused panelapp left a lock"
  chmod -R u+w "$scratch/theirs"
fi

# A corrupt configuration: named.
for m in "${models[@]}"; do
  r=$scratch/corrupt-$m
  "${emu[@]}" "$tools/mkroot" --model "$m" --root "$r" --sample "$scratch/sample-$m" >/dev/null
  head -c 40 "$scratch/sample-$m/user/02-04-00000000" >"$r/qv/data/user/02-04-00000000"
  full=$(stat -c %s "$scratch/sample-$m/user/02-04-00000000")
  run_until_main_loop corrupt-$m "$build/$m/panelapp" "$r"
  expect corrupt-$m 0 err "panelapp: the configuration $r/qv/data/user/02-04-00000000 is refused (40 bytes, header states $full): the panel runs on the default configuration"
done

# A root with no project: said once, with the commands that add the
# sample; run as said, they do.
for m in "${models[@]}"; do
  r=$scratch/bare-$m
  "${emu[@]}" "$tools/mkroot" --model "$m" --root "$r" >/dev/null
  run_until_main_loop bare-$m "$build/$m/panelapp" "$r"
  expect bare-$m 0 err "panelapp: no project on $r: no configuration ($r/qv/data/user/02-04-00000000) and no PLC driver ($r/qv/data/system/01-51-00000000), so the LCD shows \"PLC driver missing\"; add the sample project with: mksample --model $m $r-sample && mkroot --model $m --root $r --sample $r-sample (./scripts/panel $m --root $r does both)"
  [ "$(grep -c 'no project' "$scratch/bare-$m.err")" = 1 ] || fail "bare-$m: said more than once: $(cat "$scratch/bare-$m.err")"
  run sample-cmd-$m "$tools/mksample/mksample" --model "$m" "$r-sample"
  [ "$status" = 0 ] || fail "the suggested mksample failed: $(cat "$scratch/sample-cmd-$m.err")"
  run root-cmd-$m "$tools/mkroot" --model "$m" --root "$r" --sample "$r-sample"
  [ "$status" = 0 ] || fail "the suggested mkroot failed: $(cat "$scratch/root-cmd-$m.err")"
  run_until_main_loop project-$m "$build/$m/panelapp" "$r"
  expect project-$m 0 err "startup: project screens=1 configuration=1"
  ! grep -q 'no project\|no usable driver' "$scratch/project-$m.err" || fail "project-$m: $(cat "$scratch/project-$m.err")"
done

# A mistyped root: one line and status 2 from every tool that takes one.
typo=$scratch/no-such-root
while IFS= read -r words; do
  read -r -a args <<<"$words"
  tool=${args[0]}
  if [ ! -x "$tools/$tool" ]; then
    echo "skipped ($tool not built here): $words"
    continue
  fi
  run typo "$tools/$tool" --root "$typo" "${args[@]:1}"
  expect typo 2 err "$tool: no such root: $typo (make one with: mkroot --model QV310|QV320|QV350 --root $typo)"
  [ "$(wc -l <"$scratch/typo.err")" = 1 ] || fail "$words: more than one message: $(cat "$scratch/typo.err")"
done <<'WORDS'
panelsim show
panelsim touch 122 32 500
panelsim gpio 3 1
panelsim rtc show
panelsim card show
fbdump screen.png
panelview
WORDS
[ ! -e "$typo" ] || fail "a tool made the mistyped root $typo"

# The PC tool's port held by another program (QV310, QV320 serve it):
# said once with the way out; the panel runs on.
for m in "${models[@]}"; do
  [ "$m" != QV350 ] || continue
  "${emu[@]}" "$tools/mkroot" --model "$m" --root "$scratch/port-$m" >/dev/null
  : >"$scratch/holder.out"
  python3 -c 'import socket, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
time.sleep(600)' >"$scratch/holder.out" &
  holder=$!
  for ((i = 0; i < 100; i++)); do
    [ -s "$scratch/holder.out" ] && break
    sleep 0.1
  done
  held=$(cat "$scratch/holder.out")
  status=0
  : >"$scratch/port-$m.err"
  "${emu[@]}" "$build/$m/panelapp" --root "$scratch/port-$m" --tool-port "$held" --trace-startup \
    >"$scratch/port-$m.out" 2>"$scratch/port-$m.err" &
  pid=$!
  for ((i = 0; i < 600; i++)); do
    grep -q 'is taken by another program' "$scratch/port-$m.err" && grep -q '^startup: main_loop$' "$scratch/port-$m.err" && break
    running "$pid" || break
    sleep 0.1
  done
  stop_once_said "$scratch/port-$m.err" 'is taken by another program' 600 INT
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  expect port-$m 0 err "panelapp: the PC tool's TCP port $held is taken by another program: start panelapp with --tool-port N for port N, or --tool-port 0 for a free one"
  [ "$(grep -c 'is taken' "$scratch/port-$m.err")" = 1 ] || fail "port-$m: said more than once: $(cat "$scratch/port-$m.err")"
  grep -q '^startup: main_loop$' "$scratch/port-$m.err" || fail "port-$m: the panel did not run on: $(tail -3 "$scratch/port-$m.err")"
done

# ./scripts/panel's words, refused before it installs or builds anything.
run_here panel_word "$src/scripts/panel" QV3100 --no-view
expect panel_word 2 err "./scripts/panel: 'QV3100' is not a model (QV310, QV320, QV350) or an option"
run_here panel_two "$src/scripts/panel" qv310 QV320
expect panel_two 2 err "./scripts/panel: two models named: QV310 and QV320"
run_here panel_plc "$src/scripts/panel" qv350 --plc mc
expect panel_plc 2 err "./scripts/panel: --plc MC does not run on QV350"
run_here panel_jobs "$src/scripts/panel" -j x
expect panel_jobs 2 err "./scripts/panel: -j needs a number of jobs, not 'x'"
run_here panel_family "$src/scripts/panel" --plc XYZ --no-view
expect panel_family 2 err "./scripts/panel: --plc XYZ: unknown PLC family (the known ones: MC, FINS, ZB, ZB7)"
run_here panel_option "$src/scripts/panel" QV320 --bogus
expect panel_option 2 err "./scripts/panel: unknown option '--bogus'"
for name in panel_word panel_two panel_plc panel_jobs panel_family panel_option; do
  [ ! -s "$scratch/$name.out" ] || fail "$name: the script went on: $(cat "$scratch/$name.out")"
  [ "$(grep -c "^./scripts/panel: " "$scratch/$name.err")" = 1 ] || fail "$name: not one message: $(cat "$scratch/$name.err")"
done
# Another model's root: refused before the build, with the script's own
# ways out; the reset it names makes the root this model's.
if ((${#models[@]} > 1)); then
  other=${models[1]}
  "${emu[@]}" "$tools/mkroot" --model "$other" --root "$scratch/panel-other" >/dev/null
  run_here panel_other "$src/scripts/panel" "$model" --no-view --root "$scratch/panel-other"
  expect panel_other 1 err "./scripts/panel: $scratch/panel-other is a $other root: start that model with ./scripts/panel $other --root $scratch/panel-other, give this $model panel a root of its own (--root DIR), or make it a new $model root (its backup memory and data files are thrown away) with: build/release/board/tools/mkroot --model $model --root $scratch/panel-other --reset"
  [ ! -s "$scratch/panel_other.out" ] || fail "panel_other: the script went on: $(cat "$scratch/panel_other.out")"
  run reset-named "$tools/mkroot" --model "$model" --root "$scratch/panel-other" --reset
  [ "$status" = 0 ] && [ "$(cat "$scratch/panel-other/.board-model")" = "$model" ] ||
    fail "the reset ./scripts/panel names did not make a $model root: $(cat "$scratch/reset-named.err")"
fi

# ./scripts/panel as a user runs it. It builds and runs the checkout's
# build/release, so this part runs in that build only (never under an
# emulator).
# The script builds every model it is asked for: the build must have them
# all (a build for some models only keeps the others' old programs).
all_models_built() {
  local m
  for m in QV310 QV320 QV350; do
    ninja -C "$build" -t query "panelapp_$m" >/dev/null 2>&1 || return 1
  done
}
if [ "$(cd "$build" && pwd -P)" = "$(cd "$src" && pwd -P)/build/release" ] && ((${#emu[@]} == 0)) &&
  all_models_built; then
  # start_panel NAME ARGS...: ./scripts/panel ARGS as a terminal starts a
  # command (a process group of its own, Ctrl-C not ignored; with sigint
  # set to SIG_IGN, SIGINT ignored as in a background job of a script); its
  # output in NAME.out, its pid (and group) in $panel_pid.
  start_panel() {
    local name=$1
    shift
    : >"$scratch/$name.out"
    python3 -c 'import os, signal, sys
os.setpgid(0, 0)
signal.signal(signal.SIGINT, getattr(signal, sys.argv[1]))
os.execv(sys.argv[2], sys.argv[2:])' "${sigint:-SIG_DFL}" "$src/scripts/panel" "$@" >"$scratch/$name.out" 2>&1 &
    panel_pid=$!
  }
  # said NAME TEXT [TENTHS]: waits (default 300 s: the script may check
  # the build) until NAME.out holds TEXT, while the script runs.
  said() {
    local name=$1 text=$2 tenths=${3:-3000} i
    for ((i = 0; i < tenths; i++)); do
      grep -qF -- "$text" "$scratch/$name.out" && return 0
      running "$panel_pid" || break
      sleep 0.1
    done
    grep -qF -- "$text" "$scratch/$name.out"
  }
  # ended: waits (at most 60 s) for the script's end; its status in $status.
  ended() {
    local i
    status=
    for ((i = 0; i < 600; i++)); do
      running "$panel_pid" || break
      sleep 0.1
    done
    running "$panel_pid" && return 1
    status=0
    wait "$panel_pid" || status=$?
    panel_pid=
  }
  # left_running ROOT: the processes whose command line names ROOT.
  left_running() {
    local p cmd
    for p in /proc/[0-9]*; do
      cmd=$(tr '\0' ' ' 2>/dev/null <"$p/cmdline") || continue
      if [[ "$cmd" == *"$1"* ]]; then echo "${p#/proc/}: $cmd"; fi
    done
  }
  # nothing_left NAME ROOT: after the script's end nothing it started runs.
  nothing_left() {
    local left
    left=$(left_running "$2")
    [ -z "$left" ] || fail "$1: still running after ./scripts/panel ended: $left"
  }

  # The simulator of each family prints on the script's terminal what the
  # banner says; SIGTERM (as Ctrl-C) ends the script, status 0, and all it
  # started.
  while IFS='|' read -r m plc sim line; do
    r=$scratch/family-$plc
    start_panel family-$plc "$m" --plc "$plc" --no-view --root "$r" --tool-port 0
    if ! said family-$plc "stop it:"; then
      fail "family-$plc: the panel did not start: $(tail -5 "$scratch/family-$plc.out")"
    else
      what="every line of $sim.ctl it takes"
      [ "$sim" = melqsim ] && what="every write and every line of $sim.ctl it takes"
      grep -q "^  the PLC:   $sim on /dev/pts/[0-9]* (linked at dev/ttymxc[01]) prints here $what\$" "$scratch/family-$plc.out" ||
        fail "family-$plc: the banner: $(grep 'the PLC:' "$scratch/family-$plc.out")"
      # A FIFO without a reader would hold the writer: at most 10 s.
      timeout 10 bash -c 'echo "$1" >"$2"' - "$line" "$r/$sim.ctl" || fail "family-$plc: $sim took no control line"
      said family-$plc "$line" 300 || fail "family-$plc: $sim did not print the line it took"
      if [ "$sim" = melqsim ]; then
        # Pressed until the panel, starting meanwhile, takes the press.
        for ((i = 0; i < 30; i++)); do
          "$tools/panelsim" --root "$r" touch 122 32 500
          said family-$plc "write M*100 1: 1" 20 && break
        done
        said family-$plc "write M*100 1: 1" 1 || fail "family-$plc: melqsim did not print the write: $(tail -5 "$scratch/family-$plc.out")"
      fi
    fi
    kill -TERM "$panel_pid" 2>/dev/null || true
    ended || fail "family-$plc: ./scripts/panel did not end at SIGTERM"
    [ "$status" = 0 ] || fail "family-$plc: ./scripts/panel ended with status $status at SIGTERM"
    nothing_left family-$plc "$r"
  done <<'FAMILIES'
QV320|MC|melqsim|set D*:100=2B
QV320|FINS|omronsim|set DM:100=2B
QV350|ZB|zbsim|set D:100=2B
QV320|ZB7|zb7sim|set G:DT:100=2B
FAMILIES

  # A root keeps the sample files a former start placed only while they are
  # the user's: a file still as the build last made the sample makes way for
  # the sample made now (a newer build may draw it anew); a file the user
  # changed stays. (No other check starts QV310 with ZB7: that sample's
  # build folder is this check's alone.)
  r=$scratch/refresh
  made=$src/build/release/sample-QV310-ZB7/user/02-00-00000001
  placed=$r/qv/data/user/02-00-00000001
  # refresh_start NAME: the script on that root until its banner, then
  # SIGTERM; it ends with status 0.
  refresh_start() {
    start_panel refresh-$1 QV310 --plc ZB7 --no-view --root "$r" --tool-port 0
    said refresh-$1 "stop it:" || fail "refresh-$1: the panel did not start: $(tail -5 "$scratch/refresh-$1.out")"
    kill -TERM "$panel_pid" 2>/dev/null || true
    ended || fail "refresh-$1: ./scripts/panel did not end at SIGTERM"
    [ "$status" = 0 ] || fail "refresh-$1: ./scripts/panel ended with status $status at SIGTERM"
  }
  refresh_start first
  cmp -s "$made" "$placed" || fail "refresh-first: screen 1 was not placed in the root"
  # Screen 1 as an older build made it, in the build's sample and the root.
  printf 'an older sample screen' >"$made"
  cp "$made" "$placed"
  refresh_start newer
  if [ "$(cat "$placed")" = 'an older sample screen' ] || ! cmp -s "$made" "$placed"; then
    fail "refresh-newer: the root kept the older sample's screen 1"
  fi
  printf 'my own screen' >"$placed"
  refresh_start own
  [ "$(cat "$placed")" = 'my own screen' ] || fail "refresh-own: the user's own screen 1 was replaced"

  # Closing the window and Ctrl-C end the script, status 0, and every
  # process it started; a panel that fails ends it with the panel's status
  # and as much. The window shows on an Xvfb display.
  if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && [ -x "$tools/panelview" ]; then
    Xvfb -displayfd 1 -noreset -screen 0 1024x768x24 -nolisten tcp >"$scratch/xvfb.out" 2>"$scratch/xvfb.err" &
    xvfb=$!
    for ((i = 0; i < 300; i++)); do
      grep -qx '[0-9][0-9]*' "$scratch/xvfb.out" && break
      sleep 0.1
    done
    export DISPLAY=:$(head -1 "$scratch/xvfb.out")
    unset WAYLAND_DISPLAY
    # window_of ROOT: the panel window's id, once it shows (at most 60 s).
    window_of() {
      local i w
      for ((i = 0; i < 600; i++)); do
        w=$(xdotool search --onlyvisible --name "^QV320 - $1 - " 2>/dev/null | head -1) || true
        if [ -n "$w" ]; then
          echo "$w"
          return 0
        fi
        sleep 0.1
      done
      return 1
    }
    # close-in-background: started as a background job of a script (or
    # under nohup) is, with SIGINT ignored.
    for way in close close-in-background ctrl-c fail; do
      r=$scratch/window-$way
      sigint=SIG_DFL
      [ "$way" = close-in-background ] && sigint=SIG_IGN
      start_panel window-$way QV320 --root "$r" --tool-port 0
      if ! said window-$way "TCP end: 127.0.0.1:" || ! window=$(window_of "$r"); then
        fail "window-$way: the panel or its window did not come: $(tail -5 "$scratch/window-$way.out")"
      else
        case "$way" in
          close*) python3 "$src/tests/hostrun/close_window.py" "$window" || fail "window-$way: the window did not take the close" ;;
          ctrl-c) kill -INT -- "-$panel_pid" 2>/dev/null || true ;;
          fail) kill -KILL "$(cat "$r/run/panelapp.lock")" 2>/dev/null || true ;;
        esac
      fi
      ended || fail "window-$way: ./scripts/panel did not end: $(tail -5 "$scratch/window-$way.out")"
      want=0
      [ "$way" = fail ] && want=137
      [ "$status" = "$want" ] || fail "window-$way: ./scripts/panel ended with status $status, not $want: $(tail -5 "$scratch/window-$way.out")"
      nothing_left window-$way "$r"
    done
  else
    echo "skipped (Xvfb, xdotool or panelview missing): closing ./scripts/panel's window"
  fi
else
  echo "skipped (./scripts/panel builds and runs the checkout's build/release, with every model, only): ./scripts/panel as a user runs it"
fi

# The error box: the README names the codes and shows no box.
for code in '**00FF' '**0000' '**0500' kernel/qv_error.h; do
  grep -qF -- "$code" "$src/README.md" || fail "the README does not name $code"
done
# The box: six 8x16 characters in the top-right corner, drawn white on
# black or black on a colour; the screen under it is one flat colour.
[ "$(python3 "$src/tests/hostrun/sample_lcd.py" --corner-colours "$src/docs/panelview-QV320.png")" = 1 ] ||
  fail "the README's picture of the window shows an error box"

echo "new-user errors checked on ${models[*]}"
[ "$failures" = 0 ]
