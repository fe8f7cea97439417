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
#  - ./scripts/panel: a model name in any case is taken, a word that is
#    neither a model nor an option is refused (status 2) before it builds;
#  - the error box: the README names the codes a host user meets and the
#    README's picture of the window shows no error box.
#   new_user_errors_test.sh SOURCE_DIR BUILD_DIR [EMULATOR WORDS...]
set -euo pipefail
src=$1 build=$2
shift 2
emu=("$@")
tools=$build/board/tools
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
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run NAME PROGRAM ARGS...: status in $status, output in NAME.out/.err.
# A program of the build runs under the build's emulator (if any).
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
# expect NAME STATUS FILE TEXT: the status and a line of FILE holding TEXT.
expect() {
  local name=$1 want=$2 file=$3 text=$4
  [ "$status" = "$want" ] || fail "$name: status $status, not $want: $(cat "$scratch/$name.err")"
  grep -qF -- "$text" "$scratch/$name.$file" || fail "$name: no '$text' in its $file: $(cat "$scratch/$name.$file")"
}

. "$src/tests/hostrun/main_loop_run.sh"
# Runs panelapp on a root until its main loop, then Ctrl-C; the standard
# error in NAME.err, the status in $status.
run_until_main_loop() {
  run_to_main_loop "$2" "$3" "$scratch/$1.out" "$scratch/$1.err"
}

models=()
for m in QV310 QV320 QV350; do
  if [ -x "$build/$m/panelapp" ]; then models+=("$m"); fi
done
model=${models[0]}
app=$build/$model/panelapp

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

# ./scripts/panel's words, refused before it installs or builds anything.
run_here panel_word "$src/scripts/panel" QV3100 --no-view
expect panel_word 2 err "./scripts/panel: 'QV3100' is not a model (QV310, QV320, QV350) or an option"
run_here panel_two "$src/scripts/panel" qv310 QV320
expect panel_two 2 err "./scripts/panel: two models named: QV310 and QV320"
run_here panel_plc "$src/scripts/panel" qv350 --plc mc
expect panel_plc 2 err "./scripts/panel: --plc MC does not run on QV350"
run_here panel_jobs "$src/scripts/panel" -j x
expect panel_jobs 2 err "./scripts/panel: -j needs a number of jobs, not 'x'"

# The error box: the README names the codes and shows no box.
for code in '**00FF' '**0000' '**0500' kernel/qv_error.h; do
  grep -qF -- "$code" "$src/README.md" || fail "the README does not name $code"
done
python3 - "$src/docs/panelview-QV320.png" <<'EOF' || fail "the README's picture of the window shows an error box"
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
at, w, h, packed, kind_of = 8, 0, 0, b'', None
while at < len(data):
    n, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + n]
    if kind == b'IHDR':
        w, h, depth, colour = struct.unpack('>IIBB', body[:10])
        assert depth == 8 and colour in (2, 6), (depth, colour)
        kind_of = 3 if colour == 2 else 4
    elif kind == b'IDAT':
        packed += body
    at += 12 + n
raw = zlib.decompress(packed)
bpp, stride = kind_of, 1 + kind_of * w
rows, prev = [], bytearray(stride - 1)
for y in range(h):
    f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
    for i in range(len(line)):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
# The box: six 8x16 characters in the top-right corner, drawn white on
# black or black on a colour; the screen under it is one flat colour.
corner = {tuple(rows[y][x * bpp:x * bpp + 3]) for y in range(min(h, 64)) for x in range(w - 192, w)}
sys.exit(0 if len(corner) == 1 else 1)
EOF

echo "new-user errors checked on ${models[*]}"
[ "$failures" = 0 ]
