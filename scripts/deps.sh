#!/usr/bin/env bash
# Installs the Debian packages a task needs, only those that are missing.
#   scripts/deps.sh build|test|bench|desktop ...
# apt-get update runs only when something is missing, so a second run installs nothing.
set -euo pipefail

build_pkgs=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libhwy-dev libfftw3-dev libspng-dev libturbojpeg0-dev
            libtiff-dev libdeflate-dev)
test_pkgs=(libgtest-dev libgmock-dev libtiff-dev libtiff-tools imagemagick clang libclang-rt-14-dev
           python3 python3-numpy python3-scipy python3-skimage python3-opencv python3-pil libopencv-dev zlib1g-dev)
bench_pkgs=(libbenchmark-dev libopencv-dev libopencv-contrib-dev libtiff-dev zlib1g-dev)
# For looking at the program under a real X server and window manager.
desktop_pkgs=(xvfb openbox xdotool imagemagick x11-utils)

wanted=()
for group in "$@"; do
    case "$group" in
        build) wanted+=("${build_pkgs[@]}") ;;
        test) wanted+=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
        bench) wanted+=("${build_pkgs[@]}" libgtest-dev libgmock-dev "${bench_pkgs[@]}") ;;
        desktop) wanted+=("${build_pkgs[@]}" "${desktop_pkgs[@]}") ;;
        *) echo "deps.sh: unknown group '$group'" >&2; exit 2 ;;
    esac
done

missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
