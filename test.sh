#!/usr/bin/env bash
# Installs what is missing, builds the test variant and runs every test:
# C++ (CTest), the Windows platform (MinGW-w64 build, tests under Wine), front
# end (Vitest) and end to end (the real binary under Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/build.sh

echo "== C++ tests"
(cd build && ctest --output-on-failure -j "$(nproc)")

echo "== Windows platform: MinGW-w64 build, tests under Wine"
cmake --preset windows-mingw >/dev/null
cmake --build --preset windows-mingw
ctest --preset windows-mingw

echo "== Front-end tests"
(cd frontend && npm run --silent typecheck && npx vitest run)

echo "== Stand-in platform tests"
node --test tools/platform-server/

echo "== End-to-end tests (the stand-in platform listens on ports $STANDIN_WEB_PORT and $STANDIN_API_PORT)"
node --test --test-concurrency=1 tests/e2e/
