#!/usr/bin/env bash
# The main job: builds Norvalde.fmu and the simulator fmi2sim in build/ (Release) and
# simulates one day of Norvalde with CVODE, writing results/Norvalde.csv and
# results/Norvalde.png. Works from a fresh clone; installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target Norvalde_fmu fmi2sim
mkdir -p results
build/tools/fmi2sim/fmi2sim build/Norvalde.fmu --stop-time 86400 --output-interval 60 \
  --output results/Norvalde.csv --plot results/Norvalde.png
echo "run.sh: wrote results/Norvalde.csv and results/Norvalde.png"
