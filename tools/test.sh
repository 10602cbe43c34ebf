#!/usr/bin/env bash
# Set-up, build everything (plug-ins, tests, benchmarks) and run every test; windows open under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh

build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKROB_TESTS=ON -DKROB_BENCH=ON
cmake --build "$build"

jobs=$(nproc)
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$build" --output-on-failure -j "$jobs"
