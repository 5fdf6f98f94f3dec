#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite three times:
# a plain build, one with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# foundation's tests under ThreadSanitizer; between the last two, every fuzz target
# runs for a fixed time (clang's libFuzzer, with the same two sanitizers).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/out"
jobs="$(nproc)"

"$here/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen
run_suite() {
    local folder="$1"
    shift
    ctest --test-dir "$folder" -j "$jobs" --output-on-failure --timeout 600 "$@"
}

echo "== plain build"
"$here/scripts/build.sh" "$out/plain"
run_suite "$out/plain"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
"$here/scripts/build.sh" "$out/asan" -DBRELLIN_SANITIZE=ON -DBRELLIN_BUILD_BENCH=OFF
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp" \
    run_suite "$out/asan"

echo "== fuzz targets, 20 s each, side by side"
"$here/scripts/build.sh" "$out/fuzz" -DBRELLIN_FUZZ=ON -DBRELLIN_BUILD_GUI=OFF \
    -DBRELLIN_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
"$here/fuzz/run.sh" "$out/fuzz/bin" "$out/fuzz/findings" 20

echo "== ThreadSanitizer (foundation)"
"$here/scripts/build.sh" "$out/tsan" -DBRELLIN_TSAN=ON -DBRELLIN_BUILD_GUI=OFF -DBRELLIN_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 run_suite "$out/tsan" -L foundation
