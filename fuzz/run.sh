#!/usr/bin/env bash
# Runs every fuzz target side by side for a fixed time, each on a fresh copy of its
# seeds in corpus/, so new inputs never land in the tree. Fails when any target finds a
# crash, a leak, undefined behaviour or a broken expectation; what it found is kept as
# FINDINGS/NAME-crash-* (or leak-*, oom-*, timeout-*) beside the target's log.
#   run.sh BIN_FOLDER FINDINGS_FOLDER [SECONDS_PER_TARGET]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "$1" && pwd)"
mkdir -p "$2"
findings="$(cd "$2" && pwd)"
seconds="${3:-20}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

names=()
pids=()
for seeds in "$here"/corpus/*/; do
    name="$(basename "$seeds")"
    if [ ! -x "$bin/fuzz_$name" ]; then
        echo "fuzz_$name is not built in $bin" >&2
        exit 1
    fi
    mkdir -p "$work/corpus/$name" "$work/tmp/$name"
    cp "$seeds"* "$work/corpus/$name/"
    rm -f "$findings/$name"-*
    # No single input may take ten seconds. The memory limits stay libFuzzer's (2 GB):
    # the targets bound the widths they hand over. The subshell tells a target's death
    # in its log, not here.
    (
        TMPDIR="$work/tmp/$name" ASAN_OPTIONS=detect_leaks=1 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
            "$bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$findings/$name-" "$work/corpus/$name"
    ) >"$findings/$name.log" 2>&1 &
    names+=("$name")
    pids+=($!)
done

failed=0
for i in "${!names[@]}"; do
    name="${names[$i]}"
    log="$findings/$name.log"
    if wait "${pids[$i]}"; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
        echo "fuzz_$name: ${runs:-?} runs in ${seconds} s, nothing found"
    else
        failed=1
        echo "fuzz_$name: FOUND A FAULT (log: $log)"
        grep -E "ERROR|SUMMARY|expectation failed|runtime error|Test unit written" "$log" | head -20
    fi
done
exit "$failed"
