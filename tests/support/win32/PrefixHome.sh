#!/bin/sh
# PrefixHome.sh WINE_RUN: the Wine prefix's shell folders (Desktop,
# Documents, ...) must stay there whoever made the prefix. Wine links them
# into the home of the program that creates the prefix, and the first one
# may be a native test with a private home that is removed when it ends:
# every file dialog after it then opened on a desktop that was gone, and
# Wine's dialog faulted. Made here in a prefix of its own, by a caller
# whose home goes away at once.
set -eu
wine_run=$1
tmp=$(mktemp -d)
prefix="$tmp/prefix"
cleanup() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
sed "s#^export WINEPREFIX=.*#export WINEPREFIX=\"$prefix\"#" "$wine_run" >"$tmp/wine-run"
chmod +x "$tmp/wine-run"
mkdir "$tmp/caller-home"
HOME="$tmp/caller-home" "$tmp/wine-run" cmd /c exit
rm -rf "$tmp/caller-home"
checked=0
for link in "$prefix"/drive_c/users/*/Desktop "$prefix"/drive_c/users/*/Documents; do
  [ -e "$link" ] || [ -L "$link" ] || continue
  checked=$((checked + 1))
  if [ ! -d "$link" ]; then
    echo "PrefixHome: FAILED: $link leads to $(readlink "$link"), which is gone"
    exit 1
  fi
done
if [ "$checked" -eq 0 ]; then
  echo "PrefixHome: FAILED: the prefix has no Desktop or Documents folder"
  exit 1
fi
echo "PrefixHome: PASSED ($checked shell folders)"
