#!/usr/bin/env bash
# Installs what is missing, builds the test variant and runs every test:
# C++ (CTest), front end (Vitest) and end to end (the real binary under Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
source scripts/stand-in-platform.sh

cmake -S . -B build -G Ninja -DORLIX_TEST_BUILD=ON "${STANDIN_CMAKE_ARGS[@]}" >/dev/null
cmake --build build

echo "== C++ tests"
(cd build && ctest --output-on-failure -j "$(nproc)")

echo "== Front-end tests"
(cd frontend && npm run --silent typecheck && npx vitest run)

echo "== Stand-in platform tests"
node --test tools/platform-server/

echo "== End-to-end tests (the stand-in platform listens on ports $STANDIN_WEB_PORT and $STANDIN_API_PORT)"
node --test --test-concurrency=1 tests/e2e/
