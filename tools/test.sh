#!/usr/bin/env bash
# Set-up, build everything (plug-ins, tests, benchmarks) and run every test; windows open under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh
jobs=$(nproc)

# The threaded parts of the state platform (click-free changes, MIDI learn, stereo edit, program
# changes) once more under ThreadSanitizer: any report fails the run.
tsan=build-tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKROB_SANITIZE_THREAD=ON -DKROB_BENCH=OFF -DKROB_WARNINGS_AS_ERRORS=ON
cmake --build "$tsan" --target krob_processor_tests krob_settings_tests
export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
"$tsan/tests/krob_processor_tests" \
    --gtest_filter='ChangeProtocol*:MidiLearn*:PlatformThreads*:Processor.StereoEdit*:PlatformPresets.SaveWaits*:PlatformPresets.HostProgram*:Undo.Undoing*'
"$tsan/tests/krob_settings_tests" --gtest_filter='SettingsStore.MessageThreadAndWorker*'
unset TSAN_OPTIONS

build=build-test
# The preset reader's libFuzzer target is built with clang and run briefly as one of the tests.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKROB_TESTS=ON -DKROB_BENCH=ON -DKROB_FUZZ=ON -DKROB_WARNINGS_AS_ERRORS=ON
cmake --build "$build"

xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$build" --output-on-failure -j "$jobs"
