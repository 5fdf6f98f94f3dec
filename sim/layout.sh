#!/bin/sh
# Lays out a complete simulated installation of the licence server under a system root.
#
#   layout.sh ROOT [running|stopped] [SERVER_FOLDER]
#       SERVER_FOLDER: where lmgrd and lmutil go, as a path under ROOT
#       (default /usr/local/brellin/FLEXlm/bin); it may hold blanks.
#   layout.sh --package-dir ROOT
#       prints the package folder (the one holding bin/uninstall.sh).
set -eu

here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
packageFolder=/Packages/BKS

usage() {
    echo "usage: layout.sh ROOT [running|stopped] [SERVER_FOLDER] | --package-dir ROOT" >&2
    exit 64
}

absolute() {
    mkdir -p -- "$1"
    CDPATH='' cd -- "$1" && pwd
}

if [ "${1:-}" = --package-dir ]; then
    [ $# -eq 2 ] || usage
    printf '%s%s\n' "$(absolute "$2")" "$packageFolder"
    exit 0
fi
[ $# -ge 1 ] && [ $# -le 3 ] || usage
root=$(absolute "$1")
state=${2:-stopped}
serverFolder=${3:-/usr/local/brellin/FLEXlm/bin}
case $state in running | stopped) ;; *) usage ;; esac
case $root in /) echo "layout.sh: refusing to lay out over /" >&2; exit 1 ;; esac
case $serverFolder in /*) ;; *) usage ;; esac

# The job label is the build's setting; read it from the one place that holds it.
label=$(sed -n 's/.*serverJobLabel\[\] = "\([^"]*\)".*/\1/p' "$here/../Core/Base/settings.h")
[ -n "$label" ] || { echo "layout.sh: no serverJobLabel in Core/Base/settings.h" >&2; exit 1; }

data="$root/Library/Application Support/TheBrellin/FLEXlm"
server=$root$serverFolder

standIn() { # NAME DESTINATION
    mkdir -p -- "$(dirname -- "$2")"
    cp -- "$here/$1" "$2"
    chmod 755 "$2"
}

xml() {
    printf '%s' "$1" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g'
}

mkdir -p -- "$root/.sim" "$data/log" "$root/usr/local/brellin/FLEXlm" "$server" \
    "$root/Library/LaunchDaemons"
cp -- "$here/simlib.sh" "$root/.sim/simlib.sh"
printf '%s\n' "$label" >"$root/.sim/label"
printf 'org.sim.syslogd\n' >"$root/.sim/jobs"
: >"$root/.sim/calls.log"

standIn launchctl "$root/bin/launchctl"
standIn sudo "$root/usr/bin/sudo"
standIn lmgrd "$server/lmgrd"
standIn lmutil "$server/lmutil"
standIn uninstall.sh "$root$packageFolder/bin/uninstall.sh"

cat >"$root/Library/LaunchDaemons/$label.plist" <<END
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>Label</key>
	<string>$label</string>
	<key>ProgramArguments</key>
	<array>
		<string>$(xml "$server/lmgrd")</string>
		<string>-z</string>
		<string>-c</string>
		<string>$(xml "$data/brellin.lic")</string>
		<string>-l</string>
		<string>$(xml "$data/log/brellin.log")</string>
	</array>
	<key>RunAtLoad</key>
	<true/>
</dict>
</plist>
END

cat >"$data/brellin.lic" <<'END'
SERVER this_host ANY 27000
VENDOR brellin
USE_SERVER
FEATURE brellin_base brellin 5.0 permanent 5 SIGN=0
END

cat >"$data/log/brellin.log" <<'END'
09:00:00 (lmgrd) FLEXlm license server manager (lmgrd) installed
09:00:00 (lmgrd) License file(s): brellin.lic
END
if [ "$state" = running ]; then
    printf '%s\n' "$label" >>"$root/.sim/jobs"
    cat >>"$data/log/brellin.log" <<'END'
09:00:01 (lmgrd) Starting vendor daemon brellin
09:00:01 (brellin) Server started for: brellin_base
END
fi
