#!/usr/bin/env bash
# Screenshot of Brellin Server Utility's window as it opens on a freshly laid-out
# simulated installation with the server stopped: docs/server-utility.png. The real
# window, built as main builds it, is grabbed on Qt's offscreen platform as first painted.
#
#   scripts/screenshot-server-utility.sh [BUILD_FOLDER]   (default out/plain)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/out/plain}"
output="$here/docs/server-utility.png"

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target BrellinServerUtilitySnapshot Trenvask

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$here/sim/layout.sh" "$work/root" stopped >/dev/null
mkdir -p "$here/docs"
BRELLIN_SYSTEM_ROOT="$work/root" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" \
    "$build/bin/BrellinServerUtilitySnapshot" "$output"
echo "Wrote $output"
