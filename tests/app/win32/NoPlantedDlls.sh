#!/usr/bin/env bash
# The programs in a Downloads-like folder, beside DLLs that someone planted
# there: a marker DLL (PlantedDll.c) under the name of every DLL the
# programs load that Windows does not protect as a known DLL. Wine is told
# to prefer a DLL found on the search path to its own (WINEDLLOVERRIDES
# name=n,b), as Windows does for every DLL that is not a known one. Runs
# quelt-demo.exe's success scenario (pressed through by its walkthrough)
# and Quelt.exe up to its title (given a file that is no package, it ends
# after the title), and
# fails if any marker was loaded. A marker tells a load before the
# program's first line (".early") from a later one (".loaded"): early loads
# are the import table's and Wine's own start-up's.
#   NoPlantedDlls.sh WINE_RUN QUELT_EXE DEMO_EXE MARKER_DLL
# KEEP_DIR=1 keeps the folder and its Wine logs (first.log, planted.log).
set -uo pipefail
wine_run="$(realpath "$1")" quelt="$2" demo="$3" marker="$4"

# Windows' known DLLs and what they import themselves, which Windows takes
# from System32 as well (Wine does not: its setupapi and user32 import
# version.dll).
known="$(sed -e 's/#.*//' -e '/^$/d' "$(dirname "$0")/../../support/win32/KnownDlls.txt" | tr '\n' ' ')
  ntdll kernelbase win32u gdi32full ucrtbase msvcp_win bcryptprimitives cfgmgr32 version"
# Wine's own modules, which Windows does not have: none to plant. zlib1:
# Debian's Wine builds its user32 (a known DLL on Windows, which imports no
# such DLL there) and its codecs against a zlib1.dll of its own.
wine_only="winex11 winewayland wineps winepulse wined3d winemac zlib1"
# Loaded by Wine's user32 while it starts, before the program's first line
# (Windows' user32 does not): tolerated early, never later.
wine_early="uxtheme"
# Taken by every program on Windows where they are not known DLLs; planted
# whether or not Wine loads them.
always="oleacc uxtheme windowscodecs winspool dwmapi comctl32 propsys cryptbase"

dir="$(mktemp -d)"
trap '[ -n "${KEEP_DIR:-}" ] || rm -rf "$dir"' EXIT
cp "$quelt" "$dir/Quelt.exe"
cp "$demo" "$dir/quelt-demo.exe"
cp "$marker" "$dir/planted-probe.dll"
echo "not a package" >"$dir/notes.bin"
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# run <log> <overrides>: the demo's success scenario, then Quelt.exe up to
# its title, each with +loaddll in <log>. Fails unless both end as they
# should.
run() {
  local log="$1" overrides="$2" out status ok=0
  out="$(cd "$dir" && WINEDEBUG=+loaddll WINEDLLOVERRIDES="$overrides" \
    timeout 300 "$wine_run" "$(winpath "$dir/quelt-demo.exe")" --scenario success \
      --walkthrough "$(winpath "$dir/walk")" 2>>"$log" | tr -d '\r')"
  if ! grep -qF "the package arrived intact" <<<"$out"; then
    echo "NoPlantedDlls: the demo did not send its package:"
    echo "$out"
    ok=1
  fi
  # A named file that is no package: the title, then status 3 (without a
  # package beside it the program would ask for one in the file chooser).
  (cd "$dir" && WINEDEBUG=+loaddll WINEDLLOVERRIDES="$overrides" \
    timeout 120 "$wine_run" "$(winpath "$dir/Quelt.exe")" "$(winpath "$dir/notes.bin")" 2>>"$log" >/dev/null)
  status=$?
  if [ "$status" -ne 3 ]; then
    echo "NoPlantedDlls: Quelt.exe with a file that is no package ended with $status, not 3"
    ok=1
  fi
  return "$ok"
}

# What the programs load, as Wine lists it.
[ -z "${KEEP_DIR:-}" ] || echo "NoPlantedDlls: in $dir"
run "$dir/first.log" "mscoree,mshtml=" || exit 1
mapfile -t loaded < <(grep -o 'Loaded L"[^"]*"' "$dir/first.log" | sed -e 's/^Loaded L"//' -e 's/"$//' \
  -e 's/.*\\\\//' | tr 'A-Z' 'a-z' | grep -E '\.(dll|drv)$' | sort -u)
names=()
for file in "${loaded[@]}" $(printf '%s.dll ' $always) winspool.drv; do
  base="${file%.*}"
  case " $(echo $known $wine_only) " in *" $base "*) continue ;; esac
  [ "$base" = winspool ] && [ "$file" = winspool.dll ] && continue
  names+=("$file")
done
mapfile -t names < <(printf '%s\n' "${names[@]}" | sort -u)
echo "NoPlantedDlls: loaded: ${loaded[*]}"
echo "NoPlantedDlls: planted: ${names[*]}"
bases=()
for file in "${names[@]}"; do
  cp "$marker" "$dir/$file"
  bases+=("${file%.*}")
done

# Again, with the planted DLLs preferred over Wine's own.
overrides="$(IFS=,; echo "${bases[*]}")=n,b;mscoree,mshtml="
run "$dir/planted.log" "$overrides"
status=$?
mapfile -t marks < <(cd "$dir" && ls -1 -- *.loaded 2>/dev/null)
mapfile -t early < <(cd "$dir" && ls -1 -- *.early 2>/dev/null)
for file in "${early[@]}"; do
  case " $wine_early " in
    *" ${file%.dll.early} "*) echo "NoPlantedDlls: Wine's start-up took the planted ${file%.early}" ;;
    *) marks+=("$file") ;;
  esac
done
if [ "${#marks[@]}" -gt 0 ]; then
  echo "NoPlantedDlls: planted DLLs were loaded: ${marks[*]}"
  grep -i -E "$(printf '%s|' "${marks[@]%.*}" | sed 's/|$//')" "$dir/planted.log" | grep -i loaddll | head -n 20
  status=1
fi
[ "$status" -eq 0 ] && echo "NoPlantedDlls: none of the ${#names[@]} planted DLLs was loaded"
exit "$status"
