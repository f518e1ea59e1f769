#!/usr/bin/env bash
# Starts the game in a window, or offscreen when this machine has no display.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/release/longshot
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin" "$@"
fi
shots="${LONGSHOT_SCREENSHOT_DIR:-screenshots/play}"
mkdir -p "$shots"
if "$bin" --help 2>/dev/null | grep -q -- "--autoplay" && [ -f content/scenes/GamePlay.json ]; then
  echo "No display found: running the game offscreen with the autoplay bot; screenshots go to $shots/"
  exec "$bin" --offscreen --autoplay --seconds 30 --screenshot-dir "$shots" "$@"
fi
echo "No display found: running offscreen, orbiting the town; screenshots go to $shots/"
exec "$bin" --offscreen --scene Sandbox --seconds 20 --screenshot-dir "$shots" "$@"
