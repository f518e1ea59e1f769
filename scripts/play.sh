#!/usr/bin/env bash
# Starts the game in a window. When this machine has no display, it plays a first launch
# offscreen on a new data folder instead (the consent dialog, the splash, the main menu), then
# orbits the Sandbox town; screenshots of both go to the screenshot folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/release/longshot
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin" "$@"
fi
shots="${LONGSHOT_SCREENSHOT_DIR:-screenshots/play}"
mkdir -p "$shots"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
echo "No display found: playing a first launch offscreen on a new data folder, then orbiting the Sandbox; screenshots go to $shots/"
"$bin" --offscreen --data-dir "$data" --scenario scripts/play_first_launch.json "$@"
cp "$data"/screenshots/*.png "$shots"/
"$bin" --offscreen --scene Sandbox --seconds 20 --screenshot-dir "$shots" "$@"
