#!/usr/bin/env bash
# The program beside its package, in a folder where someone put Qt plugins
# and a qt.conf: an image format plugin for PNG (Qt prefers a plugin to its
# own reader) and a generic plugin (loaded while the application object is
# made) in the folder's imageformats/ and generic/, and a qt.conf that
# points Qt's plugin folder at another planted copy (with Qt's own
# platform plugins beside). Runs quelt up to its title (a named package
# that is missing: it ends after the title) and fails if Qt loaded any of
# them.
#   NoPluginFromProgramFolder.sh QUELT IMAGE_PLUGIN GENERIC_PLUGIN QT_PLUGIN_DIR
set -uo pipefail
quelt="$1" image_plugin="$2" generic_plugin="$3" qt_plugins="$4"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cp "$quelt" "$dir/quelt"
for base in "$dir" "$dir/elsewhere"; do
  mkdir -p "$base/imageformats" "$base/generic"
  cp "$image_plugin" "$base/imageformats/"
  cp "$generic_plugin" "$base/generic/"
done
ln -s "$qt_plugins/platforms" "$dir/elsewhere/platforms"

# run [env...]: quelt up to its title; prints its exit status.
run() {
  (cd "$dir" && timeout 120 env QT_QPA_PLATFORM=offscreen QT_QPA_GENERIC_PLUGINS=quelt-marker "$@" \
    "$dir/quelt" "$dir/missing/KORVI_Ver1.20.bin" >"$dir/out.log" 2>&1)
  echo $?
}
marks() { (cd "$dir" && find . -name '*.loaded' | sort | tr '\n' ' '); }

# The markers work: in a folder on Qt's own search path, they are loaded.
status="$(run QT_PLUGIN_PATH="$dir/elsewhere")"
if [ -z "$(marks)" ]; then
  echo "NoPluginFromProgramFolder: the marker plugins were not loaded even from QT_PLUGIN_PATH (status $status)"
  cat "$dir/out.log"
  exit 1
fi
find "$dir" -name '*.loaded' -delete

# check <what>: quelt up to its title with the folder as it is now.
failed=0
check() {
  local status
  status="$(run)"
  if [ "$status" -ne 3 ]; then
    echo "NoPluginFromProgramFolder: $1: quelt ended with $status, not 3:"
    cat "$dir/out.log"
    failed=1
  fi
  if [ -n "$(marks)" ]; then
    echo "NoPluginFromProgramFolder: $1: Qt loaded plugins planted beside the program: $(marks)"
    failed=1
  fi
  find "$dir" -name '*.loaded' -delete
}
check "plugins in the folder"
printf '[Paths]\nPlugins = %s/elsewhere\n' "$dir" >"$dir/qt.conf"
check "and a qt.conf"
[ "$failed" -eq 0 ] && echo "NoPluginFromProgramFolder: no planted plugin was loaded"
exit "$failed"
