#!/usr/bin/env bash
# Installs what is missing, builds, lays out a fresh simulated installation under
# out/sim-root and starts BKS Uninstaller in its package folder. Needs a display (or a
# QT_QPA_PLATFORM of the caller's choosing); without one it says so first.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

# Qt would abort only after the install and the build; say at once what to do instead.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "$(basename "$0"): BKS Uninstaller's window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set; run it under a virtual one with xvfb-run -a $0 (Debian package xvfb)" >&2
    exit 1
fi
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/out/plain"

root="$here/out/sim-root"
rm -rf "$root"
"$here/sim/layout.sh" "$root" running
export BRELLIN_SYSTEM_ROOT="$root"
cd "$("$here/sim/layout.sh" --package-dir "$root")"
exec "$here/out/plain/bin/BKSUninstaller" "$@"
