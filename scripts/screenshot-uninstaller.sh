#!/usr/bin/env bash
# Screenshot of BKS Uninstaller's first page, from the real program on a simulated
# installation: docs/uninstaller.png. Runs the program on a virtual X display (Xvfb),
# grabs its window with xwd and converts it with ImageMagick; installs them when missing.
#
#   scripts/screenshot-uninstaller.sh [BUILD_FOLDER]   (default out/plain)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/out/plain}"
title="Uninstall Brellin Keystane 5.0"
output="$here/docs/uninstaller.png"

"$here/scripts/install-deps.sh" --screenshots
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target BKSUninstaller Trenvask

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$here/sim/layout.sh" "$work/root" running >/dev/null
export BRELLIN_SYSTEM_ROOT="$work/root"
package="$("$here/sim/layout.sh" --package-dir "$work/root")"
mkdir -p "$here/docs"

# Inside the virtual display: start the program, wait for its window to be mapped and
# drawn, grab it, and end the program.
cat >"$work/grab.sh" <<'END'
#!/usr/bin/env bash
set -euo pipefail
program="$1" title="$2" output="$3"
QT_QPA_PLATFORM=xcb "$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
grab() { # xwd finds the window by its name and fails at once while there is none
    xwd -silent -name "$title" -out "$output.xwd" 2>/dev/null
}
found=
for _ in $(seq 100); do
    if grab; then
        found=yes
        break
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the uninstaller ended before showing its window" >&2
        exit 1
    fi
    sleep 0.1
done
[ -n "$found" ] || { echo "no window \"$title\" appeared" >&2; exit 1; }
sleep 1 # the first paint may follow the mapping: grab once more
grab
convert "xwd:$output.xwd" "png:$output"
rm -f "$output.xwd"
END
chmod +x "$work/grab.sh"

(cd "$package" && xvfb-run -a -s "-screen 0 1024x768x24" \
    "$work/grab.sh" "$build/bin/BKSUninstaller" "$title" "$output")
echo "Wrote $output"
