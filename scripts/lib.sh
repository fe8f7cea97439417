# Shared by the scripts: install what the build and the tests need.
PANEL_PACKAGES=(cmake ninja-build ccache g++ make pkg-config libgtest-dev libgmock-dev
  libbenchmark-dev liblz4-dev lz4 zlib1g-dev libpng-dev srecord socat libmodbus-dev mbpoll
  coreutils xfonts-base python3 python3-crcmod libsdl2-dev xvfb xdotool x11-utils libssl-dev openssl)

# Cross build for the 32-bit ARM board: Debian's cross compiler, qemu-user
# for the test programs and the armhf (multiarch) libraries the build links.
# Every -dev library in PANEL_PACKAGES that the panel or its tests link has
# its :armhf twin here. libc6 and libstdc++6 give the emulated programs one
# consistent run-time (loader, C and C++ libraries).
PANEL_ARMHF_PACKAGES=(g++-arm-linux-gnueabihf qemu-user libc6:armhf
  libstdc++6:armhf liblz4-dev:armhf libgtest-dev:armhf libgmock-dev:armhf
  zlib1g-dev:armhf libpng-dev:armhf libmodbus-dev:armhf libssl-dev:armhf)

panel_sudo() {
  if [ "$(id -u)" != 0 ]; then echo sudo; fi
}

# Another apt or dpkg run (an unattended upgrade, another script) holds the
# package manager's lock for a while: wait for it instead of failing.
# apt-get waits for dpkg's lock by itself; a lock it does not wait for (the
# package lists') and dpkg's own refusal are retried while the error names
# a lock.
PANEL_LOCK_WAIT=900
panel_retry_locked() {
  local waited=0 errfile status
  errfile=$(mktemp)
  while :; do
    "$@" 2>"$errfile"
    status=$?
    if ((status == 0 || waited >= PANEL_LOCK_WAIT)) || ! grep -qi lock "$errfile"; then
      cat "$errfile" >&2
      rm -f "$errfile"
      return $status
    fi
    echo "waiting for the package manager's lock"
    sleep 5
    waited=$((waited + 5))
  done
}
panel_apt_get() {
  panel_retry_locked $(panel_sudo) env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=$PANEL_LOCK_WAIT "$@"
}
panel_dpkg() {
  panel_retry_locked $(panel_sudo) dpkg "$@"
}

ensure_packages() {
  local missing=()
  for p in "${PANEL_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    panel_apt_get update -qq
    panel_apt_get install -y -qq "${missing[@]}" >/dev/null
  fi
}

# The armhf packages need the architecture enabled before apt-get update.
ensure_armhf_packages() {
  if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    echo "enabling the armhf package architecture"
    panel_dpkg --add-architecture armhf
  fi
  ensure_packages "${PANEL_ARMHF_PACKAGES[@]}"
}

panel_jobs() {
  nproc 2>/dev/null || echo 2
}
