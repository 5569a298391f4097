#!/usr/bin/env bash
# Installs what is missing and builds the test variant in build/, pointed at
# the stand-in platform (its certificate comes from a test CA, which only a
# test build trusts). Sourced by run.sh and test.sh from the repository root.
./scripts/setup.sh
source scripts/stand-in-platform.sh
cmake -S . -B build -G Ninja -DORLIX_TEST_BUILD=ON "${STANDIN_CMAKE_ARGS[@]}" >/dev/null
cmake --build build
