#!/usr/bin/env bash
# Runs every benchmark program, then prints one summary line per goal.
set -uo pipefail
dir="${1:-build/release/bench}"
goals=$(mktemp)
status=0
for b in "$dir"/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  LONGSHOT_GOALS_FILE="$goals" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$b" || status=1
done
echo
echo "== goals"
cat "$goals"
rm -f "$goals"
exit $status
