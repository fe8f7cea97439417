#!/usr/bin/env bash
# The host build's programs act on their root only, as a user meets them:
#  - an empty root (what an unset variable gives: --root "", --root=) or
#    one of slashes only (--root //) is refused with the usage, status 2,
#    by panelapp, partlift and bootmark; mkroot refuses the machine's "/";
#  - partlift needs --root (refused with the usage, status 2), has --help
#    (status 0), and on a root made by mkroot --sample leaves the installed
#    menus, drivers and sample in view: the panel then starts on them;
#  - bootmark refuses an option other than -u (--bogus holds a letter u)
#    with the usage, status 2, printing no flag;
#  - with a root that is not there, partlift's and bootmark's messages name
#    the root's file, not the machine's /dev/mmcblk0;
#  - a root whose partition is a link (to a folder elsewhere) is refused by
#    panelapp before anything runs, and what the link names stays.
#   host_guards_test.sh SOURCE_DIR BUILD_DIR [EMULATOR WORDS...]
set -euo pipefail
src=$1 build=$2
shift 2
emu=("$@")
tools=$build/board/tools
partlift=$build/tools/partlift/partlift
bootmark=$build/tools/bootmark/bootmark
. "$src/tests/hostrun/script_checks.sh"
. "$src/tests/hostrun/main_loop_run.sh"

find_built_models
board_build=0
grep -qx 'PANEL_BOARD_BUILD:BOOL=ON' "$build/CMakeCache.txt" && board_build=1

# An empty or all-slash root: refused before anything runs (each would
# otherwise be the root "/", this machine's own devices).
for i in 0 1 2 3; do
  case $i in
    0) args=(--root "") ;;
    1) args=(--root=) ;;
    2) args=(--root //) ;;
    3) args=(--root=///) ;;
  esac
  run app-empty "$app" "${args[@]}"
  expect app-empty 2 err "usage: panelapp --root DIR"
  grep -qF -- "--root needs a folder" "$scratch/app-empty.err" || fail "panelapp ${args[*]}: $(cat "$scratch/app-empty.err")"
  run partlift-empty "$partlift" "${args[@]}"
  expect partlift-empty 2 err "usage: partlift --root DIR"
  run bootmark-empty "$bootmark" "${args[@]}"
  expect bootmark-empty 2 err "usage: bootmark [--root DIR] [-u] [VALUE]"
  [ ! -s "$scratch/bootmark-empty.out" ] || fail "bootmark ${args[*]} printed: $(cat "$scratch/bootmark-empty.out")"
done
run mkroot-slash "$tools/mkroot" --model "$model" --root //
expect mkroot-slash 2 err "is this machine's own root"

# partlift's command line.
run partlift-help "$partlift" --help
expect partlift-help 0 out "usage: partlift --root DIR"
if ((board_build)); then
  echo "skipped (the board's build runs at / without --root): partlift without --root"
else
  run partlift-noroot "$partlift"
  expect partlift-noroot 2 err "usage: partlift --root DIR"
  grep -qF "partlift: no --root DIR" "$scratch/partlift-noroot.err" || fail "partlift without --root: $(cat "$scratch/partlift-noroot.err")"
fi

# A root that is not there: its files named.
run partlift-missing "$partlift" --root "$scratch/missing"
expect partlift-missing 1 err "mount($scratch/missing/dev/mmcblk0p5): No such file or directory"
grep -qF "open($scratch/missing/dev/mmcblk0): No such file or directory" "$scratch/partlift-missing.err" ||
  fail "partlift-missing: the eMMC not named below the root: $(cat "$scratch/partlift-missing.err")"
run bootmark-missing "$bootmark" --root "$scratch/missing"
expect bootmark-missing 1 err "open($scratch/missing/dev/mmcblk0): No such file or directory"
[ ! -e "$scratch/missing" ] || fail "the missing root was made"

# A sample root: partlift leaves what mkroot installed in view, and the
# panel starts on it.
plc=MC
[ "$model" = QV350 ] && plc=ZB
"${emu[@]}" "$tools/mksample/mksample" --model "$model" --plc "$plc" "$scratch/sample" >/dev/null
root=$scratch/root
"${emu[@]}" "$tools/mkroot" --model "$model" --root "$root" --sample "$scratch/sample" >/dev/null
(cd "$root" && find qv -type f | sort) >"$scratch/installed"
[ -s "$scratch/installed" ] || fail "mkroot --sample installed nothing"
run partlift-sample "$partlift" --root "$root"
[ "$status" = 0 ] || fail "partlift on the sample root: status $status: $(cat "$scratch/partlift-sample.err")"
[ ! -s "$scratch/partlift-sample.err" ] || fail "partlift on the sample root said: $(cat "$scratch/partlift-sample.err")"
(cd "$root" && find -L qv -type f | sort) >"$scratch/seen"
missing=$(comm -23 "$scratch/installed" "$scratch/seen")
[ -z "$missing" ] || fail "partlift hid what mkroot installed: $missing"
run bootmark-bogus "$bootmark" --root "$root" --bogus
expect bootmark-bogus 2 err "bootmark: unknown option --bogus"
grep -qF "usage: bootmark" "$scratch/bootmark-bogus.err" || fail "bootmark --bogus: no usage"
[ ! -s "$scratch/bootmark-bogus.out" ] || fail "bootmark --bogus printed: $(cat "$scratch/bootmark-bogus.out")"
run_to_main_loop "$app" "$root" "$scratch/sample-run.out" "$scratch/sample-run.err"
[ "$status" = 0 ] || fail "panelapp after partlift: status $status: $(cat "$scratch/sample-run.err")"
grep -qF "startup: main_loop" "$scratch/sample-run.err" || fail "panelapp after partlift never reached its main loop"
if grep -qF "get_filesize failed" "$scratch/sample-run.out" "$scratch/sample-run.err"; then
  fail "panelapp after partlift misses its menus: $(cat "$scratch/sample-run.out" "$scratch/sample-run.err")"
fi

# A partition that is a link: refused, what it names kept.
mkdir -p "$scratch/elsewhere"
echo kept >"$scratch/elsewhere/file"
rm -rf "$root/dev/mmcblk0p7"
ln -s "$scratch/elsewhere" "$root/dev/mmcblk0p7"
run linked "$app" --root "$root"
expect linked 1 err "panelapp: $root/dev/mmcblk0p7 is a link"
[ "$(cat "$scratch/elsewhere/file")" = kept ] || fail "the linked folder's file is gone"

finish "refused: empty and all-slash roots, partlift without --root, bootmark --bogus, a linked partition; kept: the sample after partlift"
