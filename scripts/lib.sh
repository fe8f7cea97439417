# Shared by the scripts: install what the build and the tests need.
PANEL_PACKAGES=(cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev
  libbenchmark-dev liblz4-dev lz4 zlib1g-dev libpng-dev srecord socat libmodbus-dev mbpoll
  coreutils)

ensure_packages() {
  local missing=()
  for p in "${PANEL_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" != 0 ]; then sudo=sudo; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

panel_jobs() {
  nproc 2>/dev/null || echo 2
}
