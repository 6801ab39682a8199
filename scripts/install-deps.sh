#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with, when missing.
set -euo pipefail
packages=(build-essential cmake pkg-config libsundials-dev liblapack-dev libblas-dev
          libcminpack-dev libgtest-dev libbenchmark-dev libxml2-utils libxml2-dev libzip-dev
          gnuplot-nox valgrind zip unzip libopenblas-serial-dev libsuitesparse-dev
          python3-distributed)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
