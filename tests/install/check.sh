#!/usr/bin/env bash
# Checks what an installation gives launchers and software centres.
#
#   check.sh CMAKE BUILD_DIR APP_ID WHAT
#
# Installs BUILD_DIR with "CMAKE --install" into a fresh prefix and checks one
# thing there, WHAT being
#   metainfo  share/metainfo/APP_ID.metainfo.xml passes appstreamcli validate
#             (and validate-tree, which looks up its desktop file), names
#             the desktop file, the program and the ID, and shows the
#             screenshot of the source tree's docs/ folder
#   desktop   share/applications/APP_ID.desktop passes desktop-file-validate,
#             runs the installed program, names the icon APP_ID and the
#             windows' class APP_ID, and has the metainfo's name, of which
#             the window title is one
#   icons     share/icons/hicolor/NxN/apps/APP_ID.png for each size launchers
#             ask for, N by N pixels, opaque black and red only
# Exit 0 on success, 1 on failure, 77 (skipped) when a tool is missing
# outside CI; on CI (CI=true) a missing tool is a failure.
set -euo pipefail

cmake_cmd=$1 build=$2 id=$3 what=$4
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../support/tools.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/tools.sh"

case $what in
  metainfo) tools=(appstreamcli) ;;
  desktop) tools=(desktop-file-validate) ;;
  icons) tools=(identify convert) ;;
  *) echo "FAIL: unknown check '$what'" >&2; exit 1 ;;
esac
require_tools "install desktop-file-utils, appstream, imagemagick" "" "${tools[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/hitvane-install-$what.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
"$cmake_cmd" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  echo "FAIL: could not install the build tree" >&2
  exit 1
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The value of a key of the [Desktop Entry] group.
desktop_key() {
  sed -n "/^\[Desktop Entry\]/,/^\[/s/^$2=//p" "$1" | head -n 1
}

case $what in
metainfo)
  metainfo=$prefix/share/metainfo/$id.metainfo.xml
  [[ -f $metainfo ]] || { fail "no $metainfo"; exit 1; }
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate rejects $metainfo"
  grep -q "<id>$id</id>" "$metainfo" || fail "the component id is not $id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || fail "the launchable is not $id.desktop"
  # The tree as a whole: the launchable desktop file is there and agrees.
  appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree rejects the installation"
  binary=$(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo")
  [[ -n $binary && -x $prefix/bin/$binary ]] || fail "the provided binary '$binary' is not installed in bin/"
  # The screenshot is docs/screenshot.png of the source tree, at the same
  # path under the project's address.
  image=$(sed -n 's:.*<image>\(.*\)</image>.*:\1:p' "$metainfo" | head -n 1)
  [[ -n $image ]] || fail "the metainfo shows no screenshot"
  [[ -f $source_dir/${image#*://*/} ]] || fail "the screenshot $image is not ${image#*://*/} of the source tree"
  ;;
desktop)
  desktop=$prefix/share/applications/$id.desktop
  [[ -f $desktop ]] || { fail "no $desktop"; exit 1; }
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
  exec_line=$(desktop_key "$desktop" Exec)
  [[ -x $prefix/bin/${exec_line%% *} ]] || fail "Exec=$exec_line is not a program installed in bin/"
  icon=$(desktop_key "$desktop" Icon)
  [[ $icon == "$id" ]] || fail "Icon=$icon, expected $id"
  wm_class=$(desktop_key "$desktop" StartupWMClass)
  [[ $wm_class == "$id" ]] || fail "StartupWMClass=$wm_class, expected $id, the class of the program's windows"
  # One name everywhere: the menus', the software centre's, and the window
  # title's first word ("Hitvane V2.0" for "Hitvane").
  name=$(desktop_key "$desktop" Name)
  metainfo_name=$(sed -n 's:^  <name>\(.*\)</name>.*:\1:p' "$prefix/share/metainfo/$id.metainfo.xml")
  [[ $name == "$metainfo_name" ]] || fail "Name=$name, but the metainfo names the program \"$metainfo_name\""
  title=$(sed -n 's/.*kWindowTitle = "\(.*\)";.*/\1/p' "$source_dir/app/Layout.h")
  [[ -n $title && ($title == "$name" || $title == "$name "*) ]] \
    || fail "the window title \"$title\" does not begin with the name \"$name\""
  ;;
icons)
  # What notification areas, menus and software centres ask for.
  for size in 16 22 24 32 48 64 128 256; do
    [[ -f $prefix/share/icons/hicolor/${size}x$size/apps/$id.png ]] \
      || fail "no ${size}x$size icon"
  done
  shopt -s nullglob
  icons=("$prefix"/share/icons/hicolor/*/apps/*)
  ((${#icons[@]})) || fail "no icons installed"
  for icon in "${icons[@]}"; do
    dir=${icon#"$prefix"/share/icons/hicolor/}
    dir=${dir%%/*}
    [[ $(basename "$icon") == "$id.png" ]] || fail "$dir: unexpected icon $(basename "$icon")"
    read -r format width height < <(identify -format '%m %w %h\n' "$icon" | head -n 1) \
      || { fail "$dir: identify cannot read $icon"; continue; }
    [[ $format == PNG ]] || fail "$dir: $format, not PNG"
    [[ "${width}x$height" == "$dir" ]] || fail "$dir: the picture is ${width}x$height"
    # Every colour of the picture, with its alpha, as #RRGGBBAA.
    colours=$(convert "$icon" -alpha on -depth 8 -unique-colors txt:- \
      | sed -n 's/.*\(#[0-9A-Fa-f]\{8\}\).*/\1/p' | tr 'a-f' 'A-F' | sort -u | tr '\n' ' ' || true)
    [[ $colours == "#000000FF #FF0000FF " ]] \
      || fail "$dir: colours are '$colours', expected opaque black and red only"
  done
  ;;
esac

((failures == 0)) || exit 1
echo "PASS: $what"
