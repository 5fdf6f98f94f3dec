#!/bin/sh
# Stands in for the package's uninstall script: stops the simulated licence server and
# removes the simulated installation, saying what it did, one line a step.
. "${BRELLIN_SYSTEM_ROOT:?must name the simulated system root}/.sim/simlib.sh"
simRecord uninstall.sh "$0" "$@"

# Paths are shown as the system knows them, without the simulated root.
remove() {
    if [ -e "$simRoot$1" ]; then
        rm -rf -- "$simRoot$1"
        echo "Removed $1"
    else
        echo "Not found: $1"
    fi
}

echo "Uninstalling Brellin Keystane (BKS)"
serverFolder=
if [ -f "$simPlist" ]; then
    program=$(simPlistString ProgramArguments "$simPlist")
    case $program in
    "$simRoot"/*/*) serverFolder=${program%/*} ;;
    esac
fi
if simJobLoaded "$simLabel"; then
    "$simRoot/bin/launchctl" unload -w "$simPlist"
    echo "Stopped the license server ($simLabel)"
else
    echo "The license server was not running"
fi
remove "/Library/LaunchDaemons/$simLabel.plist"
case $serverFolder in
"" | "$simData" | "$simData"/* | "$simLicenseFolder" | "$simLicenseFolder"/*) ;;
*) remove "${serverFolder#"$simRoot"}" ;;
esac
remove "/Library/Application Support/TheBrellin/FLEXlm"
remove "/usr/local/brellin/FLEXlm"
echo "Brellin Keystane (BKS) has been removed."
