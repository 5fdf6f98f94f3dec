# Sourced by every stand-in of the simulated installation, never run by itself: the
# simulated system root, its state folder and the record of each call.

# Lengths below count bytes.
LC_ALL=C

simRoot=${BRELLIN_SYSTEM_ROOT%"${BRELLIN_SYSTEM_ROOT##*[!/]}"}
if [ -z "$simRoot" ]; then
    echo "$0: refusing to act on the real system root" >&2
    exit 70
fi
simState=$simRoot/.sim
simLabel=$(cat "$simState/label")
simPlist=$simRoot/Library/LaunchDaemons/$simLabel.plist
simData="$simRoot/Library/Application Support/TheBrellin/FLEXlm"
simLicenseFolder=$simRoot/usr/local/brellin/FLEXlm

# One record per call in .sim/calls.log: a line "@call NAME COUNT", then each argument
# (argv[0] first) as its length in bytes, ":", the argument and a line feed. Blanks, tabs
# and line feeds inside an argument stay visible and unambiguous.
simRecord() {
    _name=$1
    shift
    _record=$(
        printf '@call %s %d\n' "$_name" "$#"
        for _arg in "$@"; do
            printf '%d:%s\n' "${#_arg}" "$_arg"
        done
        printf .
    )
    printf '%s' "${_record%.}" >>"$simState/calls.log"
}

# Appends a line to the server log, as lmgrd and its vendor daemon would.
simServerLog() {
    if [ -d "$simData/log" ]; then
        printf '%s %s\n' "$(date +%H:%M:%S)" "$1" >>"$simData/log/brellin.log"
    fi
}

# Whether launchd has the job LABEL loaded.
simJobLoaded() {
    grep -qxF -- "$1" "$simState/jobs" 2>/dev/null
}

# The text of the first <string> at or after the line holding <key>KEY</key> in PLIST.
simPlistString() {
    awk -v key="<key>$1</key>" '
        index($0, key) { found = 1 }
        found && index($0, "<string>") {
            sub(/.*<string>/, ""); sub(/<\/string>.*/, "")
            gsub(/&lt;/, "<"); gsub(/&gt;/, ">"); gsub(/&amp;/, "\\&")
            print; exit
        }' "$2"
}
