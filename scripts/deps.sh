#!/usr/bin/env bash
# Installs the Debian packages needed to build, run, test and benchmark the
# editor (and to fuzz it). Cheap when everything is already there: it only asks
# dpkg, and touches apt only when something is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config libx11-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # Qt at run time under X: the platform plugins and the xcb libraries they load
  libqt6widgets6 qt6-qpa-plugins libxcb-cursor0 libxkbcommon-x11-0
  libxcb-icccm4 libxcb-image0 libxcb-keysyms1 libxcb-randr0 libxcb-render-util0
  libxcb-shape0 libxcb-xinerama0 libxcb-xkb1
  # unit tests
  googletest libgtest-dev
  # fuzzing
  clang libclang-rt-14-dev
  # end-to-end tests and benchmarks: a private X session with a tray
  xvfb xauth openbox trayer xdotool x11-utils x11-xserver-utils xclip
  imagemagick fonts-dejavu-core procps
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [[ "$status" == installed ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "deps.sh: installing ${missing[*]}" >&2
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "deps.sh: not root and no sudo; please install: ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
