#!/usr/bin/env bash
# A benchmark whose chain runs through Trenvask, copied where no Trenvask lies next to it,
# must fail its check run with a line of its own saying what was wrong: a broken chain
# never gives a figure.
#   withouttrenvask_test.sh BENCHMARK [COMPANION...]
# The companions (programs the benchmark starts from its own folder) are copied with it.
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$@" "$work/"
name="$(basename "$1")"

set +e
"$work/$name" --check >"$work/out" 2>"$work/err"
status=$?
set -e
if [ "$status" = 0 ]; then
    echo "FAIL: $name --check passed without Trenvask:"
    cat "$work/out"
    exit 1
fi
if ! grep "^$name: " "$work/err"; then
    echo "FAIL: $name --check ended with $status but no line of its says what was wrong:"
    cat "$work/err"
    exit 1
fi
