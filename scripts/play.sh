#!/usr/bin/env bash
# Starts the game in a window, or, when this machine has no display, runs the Sandbox offscreen
# and writes screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/release/longshot
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin" "$@"
fi
shots="${LONGSHOT_SCREENSHOT_DIR:-screenshots/play}"
mkdir -p "$shots"
echo "No display found: running the Sandbox offscreen, orbiting the town; screenshots go to $shots/"
exec "$bin" --offscreen --scene Sandbox --seconds 20 --screenshot-dir "$shots" "$@"
