#!/usr/bin/env bash
# Installs what is missing, builds the client and runs it (under Xvfb when
# there is no display). Ctrl+C ends it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh

cmake -S . -B build -G Ninja -DORLIX_TEST_BUILD=OFF >/dev/null
cmake --build build

# The simulated Windows machine stands in for the real one on Linux.
export QTWEBENGINE_DISABLE_SANDBOX=1  # Chromium's sandbox refuses to run as root

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 99 140); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
  Xvfb ":$n" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=":$n"
  export ORLIX_DISABLE_GPU=1
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  echo "No display: the client runs on the virtual display $DISPLAY."
  echo "  Take a look with: DISPLAY=$DISPLAY import -window root shot.png"
fi

echo "Starting build/app-orlix-halvane"
./build/app-orlix-halvane "$@"
