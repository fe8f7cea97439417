#!/usr/bin/env bash
# panelapp never reaches the PC's own network interface, tried where the PC
# has one named "eth0": in a private network namespace (unshare -n) whose
# "eth0" is one end of a veth pair with an address of its own, up.
#  - an Ethernet model's panelapp on a root without the dev/eth0 stand-in
#    is refused with the mkroot hint, at DIP value 0 and at DIP value 2
#    (Ethernet off), and the namespace's eth0 keeps its state and address;
#  - with the stand-in holding eth0's own address, the PC-tool port listens
#    on 127.0.0.1 only (DIP 0), and DIP 2 takes the stand-in down, never
#    the namespace's eth0;
#  - the model without Ethernet runs on a root without the stand-in and
#    leaves eth0 alone too.
# Needs root, unshare and ip; where the namespace or the veth pair cannot
# be made, the test is skipped (status 77) with the reason.
#   host_network_test.sh SOURCE_DIR BUILD_DIR [EMULATOR WORDS...]
set -euo pipefail
src=$1 build=$2
shift 2
emu=("$@")
skip() {
  echo "skipped: $*"
  exit 77
}

if [ "${HOST_NETWORK_TEST_INSIDE:-}" != 1 ]; then
  [ "$(id -u)" = 0 ] || skip "a private network namespace with a veth pair needs root"
  command -v unshare >/dev/null || skip "unshare is not installed"
  command -v ip >/dev/null || skip "ip (iproute2) is not installed"
  unshare -n true 2>/dev/null || skip "this machine does not let the test make a network namespace"
  HOST_NETWORK_TEST_INSIDE=1 exec unshare -n bash "$0" "$src" "$build" "${emu[@]}"
fi

# Inside the private namespace from here on: nothing below reaches the
# machine's own interfaces.
ip link set lo up
ip link add eth0 type veth peer name eth0peer 2>/dev/null || skip "no veth pair can be made here"
ip addr add 10.77.0.2/24 dev eth0
ip link set eth0peer up
ip link set eth0 up

tools=$build/board/tools
. "$src/tests/hostrun/script_checks.sh"
. "$src/tests/hostrun/main_loop_run.sh"

# eth0's state as the kernel tells it: its flags and its IPv4 address.
eth0_state() {
  ip -o link show eth0 | sed -n 's/.*<\([^>]*\)>.*/\1/p'
  ip -o -4 addr show eth0 | awk '{ print $4 }'
}
before=$(eth0_state)
grep -q UP <<<"$before" || skip "the veth end eth0 does not come up here: $before"
grep -q 10.77.0.2/24 <<<"$before" || skip "eth0 took no address: $before"
check_eth0() {
  local now
  now=$(eth0_state)
  [ "$now" = "$before" ] || fail "$1: eth0 changed from '$before' to '$now'"
}

# Every listening TCP socket of this namespace: local addresses.
listening() { ss -Hltn | awk '{ print $4 }'; }

# The stand-in's bytes: address (0-3) and flags (14-15, little-endian).
set_stand_in_address() { printf '\x0a\x4d\x00\x02' | dd of="$1/dev/eth0" bs=1 seek=0 conv=notrunc status=none; }
stand_in_flags() { od -An -tu2 -j14 -N2 "$1/dev/eth0" | tr -d ' '; }

for model in QV310 QV320 QV350; do
  app=$build/$model/panelapp
  [ -x "$app" ] || continue
  root=$scratch/$model
  "${emu[@]}" "$tools/mkroot" --model "$model" --root "$root" >/dev/null
  cp "$root/dev/eth0" "$scratch/eth0-$model"
  rm "$root/dev/eth0"
  for dip in 0 2; do
    "${emu[@]}" "$tools/panelsim" --root "$root" dip-value "$dip" >/dev/null
    if [ "$model" = QV350 ]; then
      run_to_main_loop "$app" "$root" "$scratch/run.out" "$scratch/run.err"
      [ "$status" = 0 ] || fail "$model DIP $dip without dev/eth0: status $status: $(cat "$scratch/run.err")"
    else
      # Refused at once; one that runs on is stopped after 30 s (and fails).
      status=0
      timeout -k 5 -s INT 30 "${emu[@]}" "$app" --root "$root" --tool-port 0 >"$scratch/run.out" \
        2>"$scratch/run.err" </dev/null || status=$?
      [ "$status" = 1 ] || fail "$model DIP $dip without dev/eth0: status $status, not 1"
      grep -qF "$root/dev/eth0 is missing or unusable): prepare it with: mkroot --model $model --root $root" \
        "$scratch/run.err" || fail "$model DIP $dip without dev/eth0: no mkroot hint: $(cat "$scratch/run.err")"
    fi
    check_eth0 "$model DIP $dip without dev/eth0"
  done
  [ "$model" = QV350 ] && continue

  # The stand-in back, holding eth0's own address.
  cp "$scratch/eth0-$model" "$root/dev/eth0"
  set_stand_in_address "$root"
  "${emu[@]}" "$tools/panelsim" --root "$root" dip-value 0 >/dev/null
  : >"$scratch/run.err"
  "${emu[@]}" "$app" --root "$root" --tool-port 0 --trace-startup >"$scratch/run.out" 2>"$scratch/run.err" &
  pid=$!
  for ((i = 0; i < 600; i++)); do
    [ -s "$root/run/tool-port" ] && break
    running "$pid" || break
    sleep 0.1
  done
  port=$(cat "$root/run/tool-port" 2>/dev/null || true)
  if [ -z "$port" ]; then
    fail "$model DIP 0: the tool port never listened: $(cat "$scratch/run.err")"
  else
    socks=$(listening)
    grep -qx "127.0.0.1:$port" <<<"$socks" || fail "$model DIP 0: tool port $port not on 127.0.0.1: $socks"
    others=$(grep -v '^127\.0\.0\.1:' <<<"$socks" || true)
    [ -z "$others" ] || fail "$model DIP 0: listening beyond 127.0.0.1: $others"
  fi
  stop_once_said "$scratch/run.err" '^startup: main_loop$' 600 INT
  check_eth0 "$model DIP 0 with the stand-in"

  flags_up=$(stand_in_flags "$root")
  "${emu[@]}" "$tools/panelsim" --root "$root" dip-value 2 >/dev/null
  run_to_main_loop "$app" "$root" "$scratch/run.out" "$scratch/run.err"
  [ "$status" = 0 ] || fail "$model DIP 2 with the stand-in: status $status: $(cat "$scratch/run.err")"
  flags_down=$(stand_in_flags "$root")
  # IFF_UP is bit 0: set by mkroot, cleared by the Ethernet-off start.
  ((flags_up % 2 == 1)) || fail "$model: the stand-in was not up before: $flags_up"
  ((flags_down % 2 == 0)) || fail "$model DIP 2: the stand-in stayed up: $flags_down"
  check_eth0 "$model DIP 2 with the stand-in"
done

finish "eth0 kept '$(tr '\n' ' ' <<<"$before")'; the tool port listened on 127.0.0.1 only"
