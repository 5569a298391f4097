#!/usr/bin/env bash
# Installs what is missing, builds the client, starts the stand-in platform
# and runs the client against it (under Xvfb when there is no display).
# Ctrl+C ends both.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/build.sh

# The simulated Windows machine stands in for the real one on Linux: a fresh
# copy of the default machine for each run, its application data folders in
# build/run-home so that webcam snapshots land somewhere real.
export ORLIX_SIM_MACHINE="$PWD/build/run-machine.json"
node -e '
  const fs = require("fs");
  const [from, to, home] = process.argv.slice(1);
  const machine = JSON.parse(fs.readFileSync(from, "utf8"));
  machine.folders = { ...machine.folders, roaming_app_data: home + "/Roaming", local_app_data: home + "/Local" };
  for (const dir of ["Roaming", "Local"]) fs.mkdirSync(home + "/" + dir, { recursive: true });
  fs.writeFileSync(to, JSON.stringify(machine, null, 2));
' resources/sim/default-machine.json "$ORLIX_SIM_MACHINE" "$PWD/build/run-home"
export QTWEBENGINE_DISABLE_SANDBOX=1  # Chromium's sandbox refuses to run as root

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 99 140); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
  Xvfb ":$n" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=":$n"
  # As the end-to-end tests run it: drawn in software, Chromium's fake camera,
  # nothing that moves for ever; added to any Chromium flags already set.
  export ORLIX_DISABLE_GPU=1
  while IFS= read -r -d '' setting; do export "$setting"; done < <(node scripts/virtual-display.mjs)
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  echo "No display: the client runs on the virtual display $DISPLAY."
  echo "  Take a look with: DISPLAY=$DISPLAY $PWD/build/screenshot shot.png"
fi

# The platform the client signs in with: a loopback stand-in.
node tools/platform-server/server.mjs --web-port "$STANDIN_WEB_PORT" --api-port "$STANDIN_API_PORT" \
  --cert-dir "$STANDIN_CERT_DIR" >build/platform-server.log 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q "ready" build/platform-server.log 2>/dev/null && break
  kill -0 "${pids[-1]}" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "ready" build/platform-server.log; then
  echo "The stand-in platform did not start (are ports $STANDIN_WEB_PORT and $STANDIN_API_PORT free?):" >&2
  cat build/platform-server.log >&2
  exit 1
fi
cat <<INFO

Sign in: the client shows a six-character code. Approve it
  in a browser:  https://localhost:$STANDIN_WEB_PORT/activate  (the test CA is $STANDIN_CERT_DIR/ca.pem)
  or in a shell: curl --cacert $STANDIN_CERT_DIR/ca.pem -X POST https://localhost:$STANDIN_WEB_PORT/__control/approve

INFO

echo "Starting build/app-orlix-halvane"
./build/app-orlix-halvane "$@"
