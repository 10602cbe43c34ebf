#!/usr/bin/env bash
# Set-up, build everything (plug-ins, tests, benchmarks) and run every test; windows open under Xvfb.
# The run fails on a failed test, on any ThreadSanitizer report and on any compiler warning in our
# own code.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh
jobs=$(nproc)

on_display() { xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; }

# Builds and keeps what the compiler said. Warnings in our code are already errors in both builds;
# this also catches a target of ours that was left without that flag. JUCE's own sources may warn.
build() {
    local dir=$1 log=$1/build-output.txt
    shift
    cmake --build "$dir" "$@" 2>&1 | tee "$log"
    if grep -E '^[^ ]+:[0-9]+:[0-9]+: warning:' "$log" | grep -v -E '^(/usr/share/juce/|/usr/include/)'; then
        echo "test.sh: the build above warned in our own code" >&2
        return 1
    fi
}

# Runs the tests of a ThreadSanitizer build that match a filter: any report fails the run, and so
# does a filter that matches nothing, so a renamed test cannot drop out of this run unseen.
tsan_tests() {
    local program=$1 filter=$2 count
    count=$(on_display "$program" --gtest_list_tests --gtest_filter="$filter" | grep -c '^  ' || true)
    if [ "$count" -eq 0 ]; then
        echo "test.sh: no test in $program matches $filter" >&2
        return 1
    fi
    TSAN_OPTIONS="halt_on_error=1 exitcode=66" on_display "$program" --gtest_filter="$filter"
}

build=build-test
# The readers' libFuzzer targets (preset files, host state, the settings file, the update feed) are
# built with clang and run as tests.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKROB_TESTS=ON -DKROB_BENCH=ON -DKROB_FUZZ=ON -DKROB_WARNINGS_AS_ERRORS=ON
build "$build"

# The threaded parts once more under ThreadSanitizer: the state platform (click-free changes, MIDI
# learn, stereo edit, program changes and their notices, undo, preparation from a host's own
# thread), the settings store's worker and its writers on several threads and beside a second
# process, the user preset cache's reading thread beside this process's own changes and the last
# instance that stops it, the online worker, the deadline that aborts its requests (hostile
# answers), update checker (also in a process that exits while it runs) and diagnostics log
# writers, and the CLAP module under a host
# that calls it from its own threads, with the host's loop lent to it and without, and under one
# that guards each instance with a lock the plug-in's requests wait for. The artwork
# is drawn by the generator just built. The VST3 host tests stay out: JUCE's VST3 wrapper on Linux
# answers the host from a message thread of its own, and reads and writes latency and parameter
# values there that the host's thread reads and writes unguarded, inside JUCE. So do the tests
# that restore a state and begin a change gesture in one run: a restore takes the parameter
# tree's lock and then a parameter's listener lock, the undo step a gesture begins takes the two
# the other way round; the sanitizer reports that order although both run on the message thread,
# or on a host's thread that holds the message thread off meanwhile. The editor open-and-close
# loops stay out too: under the sanitizer they take minutes.
tsan=build-tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKROB_SANITIZE_THREAD=ON -DKROB_BENCH=OFF -DKROB_WARNINGS_AS_ERRORS=ON \
    -DKROB_ARTGEN="$PWD/$build/tools/artgen/krob_artgen_artefacts/Release/krob_artgen"
build "$tsan" --target krob_processor_tests krob_settings_tests krob_online_tests krob_host_tests krob_presets_tests
tsan_tests "$tsan/tests/krob_processor_tests" \
    'ChangeProtocol*:MidiLearn*:PlatformThreads*:Processor.StereoEdit*:Processor.TheLastInstance*:PlatformPresets.SaveWaits*:PlatformPresets.HostProgram*:PlatformPresets.AStepWaits*:ProgramNotices*:PlatformUserChanges*:Undo.Undoing*:HostCallLock.*'
tsan_tests "$tsan/tests/krob_presets_tests" 'UserPresetCache*'
tsan_tests "$tsan/tests/krob_settings_tests" 'SettingsStore.MessageThreadAndWorker*:SettingsWrites.ThreadsChangingOneList*:SettingsWrites.TwoProcesses*:SettingsWrites.AChangeTheLockHoldsUp*'
tsan_tests "$tsan/tests/krob_online_tests" 'Online.*:OnlineExit.*:Log.*:Checker.*:Link.*:Feed/HostileAnswer.*'
tsan_tests "$tsan/tests/hosts/krob_host_tests" 'Clap*:Layouts/ClapAudio.*:Loops/ClapMessageLoop.*:-*Editor*'

on_display ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs"
