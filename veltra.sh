#!/usr/bin/env bash
# Installs what is missing, builds the Release tree in build/ and starts the
# workbench in the current directory (where it reads "veltra.par" and where
# relative file and macro names are taken from). Arguments are passed to the
# program: ./veltra.sh path/to/macro replays a macro.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
(
    cd "$here"
    scripts/deps.sh build
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build --target veltra -j "$(nproc)"
)
exec "$here/build/shell/veltra" "$@"
