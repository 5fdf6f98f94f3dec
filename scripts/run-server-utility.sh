#!/usr/bin/env bash
# Installs what is missing, builds, lays out a fresh simulated installation with the
# server stopped under out/sim-root, and starts Brellin Server Utility on it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/out/plain"

root="$here/out/sim-root"
rm -rf "$root"
"$here/sim/layout.sh" "$root" stopped
export BRELLIN_SYSTEM_ROOT="$root"
exec "$here/out/plain/bin/BrellinServerUtility" "$@"
