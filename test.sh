#!/usr/bin/env bash
# Installs what is missing, builds the test variant and runs every test:
# C++ (CTest), front end (Vitest) and end to end (the real binary under Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh

cmake -S . -B build -G Ninja -DORLIX_TEST_BUILD=ON >/dev/null
cmake --build build

echo "== C++ tests"
(cd build && ctest --output-on-failure -j "$(nproc)")

echo "== Front-end tests"
(cd frontend && npm run --silent typecheck && npx vitest run)

echo "== End-to-end tests"
node --test --test-concurrency=1 tests/e2e/
