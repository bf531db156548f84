#!/usr/bin/env bash
# Runs a test program that needs windows under Wine on a virtual display, with QuireAdd.dll
# registered as regsvr32 registers it, and unregisters it afterwards.
#   windowed.sh WINE_RUN PREFIX DLL PROGRAM [ARGS...]
set -euo pipefail
run=$1 prefix=$2 dll=$3 program=$4
shift 4
fail() { echo "windowed: $*" >&2; exit 1; }

# One Xvfb for the run; the prefix's wineserver goes with it, so that no later run finds it
# attached to a display that is gone.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1024x768x24' "$0" "$run" "$prefix" "$dll" "$program" "$@"
fi
trap 'WINEPREFIX=$prefix wineserver -k 2>/dev/null || true' EXIT
w() { "$run" "$prefix" "$@"; }
w reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
w regsvr32 /s "$dll" || fail "regsvr32 failed"
status=0
w "$program" "$@" || status=$?
w regsvr32 /u /s "$dll" || fail "regsvr32 /u failed"
exit $status
