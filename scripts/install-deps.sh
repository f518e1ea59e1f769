#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Longshot needs.
# Idempotent: asks dpkg first and only touches apt when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0 libegl1 libgles2
  libbullet-dev librecast-dev
  nlohmann-json3-dev libssl-dev libpugixml-dev libstb-dev libcli11-dev
  python3
  clang
)

missing_of() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}

SUDO=
UPDATED=0
install_packages() {
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      SUDO=sudo
    else
      echo "install-deps: not root and no sudo; install these packages as root:" >&2
      echo "  apt-get install $*" >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  if [ "$UPDATED" -eq 0 ]; then
    $SUDO apt-get update
    UPDATED=1
  fi
  $SUDO apt-get install -y --no-install-recommends "$@"
}

mapfile -t missing < <(missing_of "${PACKAGES[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: missing: ${missing[*]}"
  install_packages "${missing[@]}"
fi

# libFuzzer and the sanitizer runtimes of the fuzz build are only recommended by clang: take the
# compiler-rt package of the clang version that is installed (libclang-rt-14-dev for clang 14).
clang_version="$(dpkg-query -W -f='${Depends}' clang 2>/dev/null | grep -o 'clang-[0-9][0-9]*' | head -1 || true)"
if [ -z "$clang_version" ]; then
  echo "install-deps: cannot tell which clang is installed; the fuzz build needs its libclang-rt-N-dev" >&2
  exit 1
fi
runtime="libclang-rt-${clang_version#clang-}-dev"
mapfile -t missing < <(missing_of "$runtime")
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: missing: ${missing[*]}"
  install_packages "${missing[@]}"
fi
echo "install-deps: all $((${#PACKAGES[@]} + 1)) packages present"
