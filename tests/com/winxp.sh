#!/usr/bin/env bash
# Runs a test in a Wine prefix set to Windows XP (made on first use), after checking that the
# prefix really says it is XP: a test there proves nothing otherwise.
#   winxp.sh WINE_RUN PREFIX COMMAND [ARGS...]
set -euo pipefail
run=$1 prefix=$2
shift 2
export QUIRE_WINE_WINDOWS=winxp
version=$("$run" "$prefix" cmd /c ver | tr -d '\r')
case $version in
  *" 5.1."*) ;;
  *) echo "winxp: the prefix $prefix says \"$version\", not Windows XP (5.1)" >&2; exit 1 ;;
esac
# The prefix's server goes before the test starts: a test on a virtual display needs one that
# is attached to it.
WINEPREFIX=$prefix wineserver -w
exec "$@"
