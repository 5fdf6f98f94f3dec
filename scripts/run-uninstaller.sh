#!/usr/bin/env bash
# Installs what is missing, builds, lays out a fresh simulated installation under
# out/sim-root and starts BKS Uninstaller in its package folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/out/plain"

root="$here/out/sim-root"
rm -rf "$root"
"$here/sim/layout.sh" "$root" running
export BRELLIN_SYSTEM_ROOT="$root"
cd "$("$here/sim/layout.sh" --package-dir "$root")"
exec "$here/out/plain/bin/BKSUninstaller" "$@"
