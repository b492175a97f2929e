#!/usr/bin/env bash
# Installs what is missing, builds the Release tree in build/ and starts the
# workbench. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target veltra -j "$(nproc)"
exec build/shell/veltra "$@"
