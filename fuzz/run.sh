#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each briefly on the seed
# corpus under fuzz/corpus/. Exits non-zero when a reader crashes; without
# clang it says so and succeeds.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz/run.sh: clang not found, fuzzing skipped"
    exit 0
fi

build=build/fuzz
seconds=${VELTRA_FUZZ_SECONDS:-20}
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
CC=clang CXX=clang++ cmake -S fuzz -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tga_fuzz tiff_fuzz lzw_fuzz huffman_fuzz png_fuzz jpeg_fuzz pnm_fuzz tiff_lib_fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for reader in tga tiff lzw huffman png jpeg pnm tiff_lib; do
    # New inputs go to a scratch copy, so the committed seeds stay as they are.
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cp fuzz/corpus/"$reader"/* "$work"/
    echo "fuzz/run.sh: ${reader}_fuzz for ${seconds} s"
    "$build/${reader}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/${reader}-" -print_final_stats=1 "$work" 2>"$build/${reader}.log" ||
        { tail -n 40 "$build/${reader}.log"; echo "fuzz/run.sh: ${reader}_fuzz failed"; exit 1; }
    grep -E '^stat::number_of_executed_units' "$build/${reader}.log" || true
    rm -rf "$work"
    trap - EXIT
done
echo "fuzz/run.sh: no crashes"
