#!/usr/bin/env bash
# Installs the Debian packages that are missing.
#
#   deps.sh [program]
#
# With "program", only what it takes to build and run the editor (what
# scripts/run.sh needs); without, also everything to test, package,
# benchmark and fuzz it. Cheap when everything is already there: it only
# asks dpkg, and touches apt only when something is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config libx11-dev libxcb1-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # Qt at run time under X: the platform plugins and the xcb libraries they
  # load; Qt's Wayland platform plugin; a font for the window's texts
  libqt6widgets6 qt6-qpa-plugins libxcb-cursor0 libxkbcommon-x11-0
  libxcb-icccm4 libxcb-image0 libxcb-keysyms1 libxcb-randr0 libxcb-render-util0
  libxcb-shape0 libxcb-xinerama0 libxcb-xkb1 qt6-wayland fonts-dejavu-core
)
if [[ ${1:-} != program ]]; then
  packages+=(
  # unit tests; the file layer's set up files as an administrator would: ACLs
  # (setfacl, getfacl), extended attributes (setfattr, getfattr), chattr +a,
  # and mounts in a private namespace (unshare, mount, setpriv)
  googletest libgtest-dev acl attr e2fsprogs util-linux mount
  # fuzzing
  clang libclang-rt-14-dev
  # end-to-end tests and benchmarks: a private X session with a tray
  xvfb xauth openbox trayer xdotool x11-utils x11-xserver-utils xclip
  imagemagick procps
  # the tray on a D-Bus desktop: a private session bus (dbus-daemon,
  # dbus-send, dbus-monitor), xfce4-panel's status tray as the notification
  # area with xfconfd for its settings, busctl and jq to read the item
  dbus-daemon dbus-bin dbus-x11 xfce4-panel xfconf systemd jq
  # the Wayland start: a headless compositor
  weston
  # the installed desktop entry and AppStream metainfo are validated
  appstream desktop-file-utils
  # the screen reader scenario: a session bus, the accessibility bus and
  # pyatspi for the system's python3
  dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  # what a screen reader says: Orca, speaking to speech-dispatcher's dummy
  # output module
  orca speech-dispatcher
  # the Debian package: dpkg-shlibdeps finds its dependencies, lintian
  # checks it, fakeroot gives its files root as owner
  dpkg-dev lintian fakeroot file
  # the quiet network share: a FUSE file system of the tests' own, and
  # util-linux's prlimit for running out of descriptors
  libfuse3-dev fuse3
  # a real network share: an OpenSSH server on the loopback, mounted by sshfs
  openssh-server sshfs
  )
fi

# One dpkg-query for all: it names the installed ones (unknown names only
# give a message on stderr).
declare -A installed=()
while read -r name status; do
  [[ "$status" == installed ]] && installed[${name%%:*}]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -n "${installed[$p]:-}" ]] || missing+=("$p")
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
# Wait for another apt or dpkg run to finish rather than fail on its lock.
apt=(apt-get -q -o DPkg::Lock::Timeout=300)
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" update </dev/null
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null
