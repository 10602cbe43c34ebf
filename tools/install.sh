#!/usr/bin/env bash
# Set-up, build and install: Krob.vst3 into ~/.vst3 and Krob.clap into ~/.clap.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKROB_TESTS=OFF -DKROB_BENCH=ON
cmake --build "$build" --target Krob_VST3 Krob_CLAP

mkdir -p "$HOME/.vst3" "$HOME/.clap"
rm -rf "$HOME/.vst3/Krob.vst3"
cp -r "$build/Krob_artefacts/Release/VST3/Krob.vst3" "$HOME/.vst3/"
cp "$build/Krob_artefacts/CLAP/Krob.clap" "$HOME/.clap/"
echo "Installed $HOME/.vst3/Krob.vst3 and $HOME/.clap/Krob.clap"
