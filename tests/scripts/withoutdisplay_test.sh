#!/usr/bin/env bash
# A run script started without a display must stop with one line that names xvfb-run,
# before it installs or builds anything.
#   withoutdisplay_test.sh RUN_SCRIPT PROGRAM
# The script runs from a copy whose neighbours (install-deps.sh, build.sh, sim/layout.sh,
# the program) and whose PATH's apt-get, cmake, make and sudo only record that they were
# called, so nothing is ever installed or built. A run with a display shows that the
# copy would see each step.
set -euo pipefail
script="$1"
program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
    echo "FAIL: $*"
    failed=1
}

recorder() { # PATH NAME
    mkdir -p "$(dirname "$1")"
    cat >"$1" <<END
#!/bin/sh
echo "$2 \$*" >>"$work/calls"
[ "\${1:-}" != --package-dir ] || echo "$work"
exit 0
END
    chmod 755 "$1"
}

# A fresh copy of the script in a tree of recorders; prints the copy's path.
layOut() {
    local tree
    tree="$(mktemp -d "$work/tree-XXXXXX")"
    mkdir -p "$tree/scripts"
    cp "$script" "$tree/scripts/"
    recorder "$tree/scripts/install-deps.sh" install-deps.sh
    recorder "$tree/scripts/build.sh" build.sh
    recorder "$tree/sim/layout.sh" layout.sh
    recorder "$tree/out/plain/bin/$program" "$program"
    for tool in apt-get apt dpkg cmake make ninja sudo; do
        recorder "$tree/path/$tool" "$tool"
    done
    echo "$tree/scripts/$(basename "$script")"
}

# run CASE [VARIABLE=VALUE...]: the copy's status, output and calls under CASE.
run() {
    local name="$1" copy
    shift
    copy="$(layOut)"
    rm -f "$work/calls"
    set +e
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" \
        PATH="$(dirname "$(dirname "$copy")")/path:$PATH" "$copy" >"$work/$name.out" 2>&1
    echo $? >"$work/$name.status"
    set -e
    touch "$work/calls"
    mv "$work/calls" "$work/$name.calls"
}

run control QT_QPA_PLATFORM=offscreen
for step in install-deps.sh build.sh layout.sh "$program"; do
    grep -q "^$step" "$work/control.calls" || fail "with a display, $step is not seen to run"
done

for case in unset empty; do
    if [ "$case" = unset ]; then
        run "$case"
    else
        run "$case" DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=
    fi
    status="$(cat "$work/$case.status")"
    [ "$status" = 1 ] || fail "display variables $case: exit status $status, not 1"
    lines="$(wc -l <"$work/$case.out")"
    [ "$lines" = 1 ] || fail "display variables $case: $lines lines, not one:"
    grep -q xvfb-run "$work/$case.out" || fail "display variables $case: no xvfb-run named"
    [ ! -s "$work/$case.calls" ] || fail "display variables $case: ran $(tr '\n' ';' \
        <"$work/$case.calls")"
    cat "$work/$case.out"
done
exit "$failed"
