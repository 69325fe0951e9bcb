#!/usr/bin/env bash
# Acceptance: the demo's success scenario finished by Enter presses injected
# into X alone (xdotool key Return), nothing pressed from inside the
# program. It must print that the wizard ended with OK and that the package
# arrived intact, and end within the limit.
#   DemoByEnter.sh DEMO                  Qt on xcb
#   DemoByEnter.sh --wine WINE_RUN DEMO  the .exe in a Wine virtual desktop
# Presses Enter, then waits for the demo to end for a moment at most, and
# again, so the run does not depend on the gap: only on the wizard taking
# each press on the screen it shows. Run it on a display of its own
# (scripts/with-display --private), where nothing else takes the keys.
set -uo pipefail
limit="${QUELT_ENTER_LIMIT:-240}"
wine_run=""
if [ "${1:-}" = --wine ]; then
  wine_run="$2"
  shift 2
fi
demo="$1"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

if [ -n "$wine_run" ]; then
  # Wine maps the root of this file system to drive Z:. The virtual desktop
  # is the one X window, under the pointer, so X gives it the keys.
  "$wine_run" explorer "/desktop=quelt-enter-$$,1920x1080" "Z:$(printf %s "$demo" | tr / '\\')" \
    --scenario success >"$out" 2>&1 &
else
  QT_QPA_PLATFORM=xcb "$demo" --scenario success >"$out" 2>&1 &
fi
pid=$!
xdotool mousemove 960 540 >/dev/null 2>&1 || true

end=$((SECONDS + limit))
presses=0
while kill -0 "$pid" 2>/dev/null; do
  if [ "$SECONDS" -ge "$end" ]; then
    echo "DemoByEnter: the demo had not ended after ${limit} s and $presses presses"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    tr -d '\r' <"$out"
    exit 1
  fi
  xdotool key Return >/dev/null 2>&1 || true
  presses=$((presses + 1))
  timeout 0.5 tail --pid="$pid" -f /dev/null 2>/dev/null || true
done
wait "$pid"
status=$?

tr -d '\r' <"$out"
echo "DemoByEnter: status $status after $presses presses"
failed=0
for line in "the wizard ended with OK" "the package arrived intact"; do
  if ! tr -d '\r' <"$out" | grep -qF "$line"; then
    echo "DemoByEnter: missing \"$line\""
    failed=1
  fi
done
[ "$status" -eq 0 ] || failed=1
exit "$failed"
