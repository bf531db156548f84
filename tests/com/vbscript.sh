#!/usr/bin/env bash
# QuireAdd.dll registered and driven by Wine's VBScript engine, a client written by nobody
# here: class_objects.vbs prints what a script learns of the classes, compared line by line.
#   vbscript.sh WINE_RUN PREFIX DLL SCRIPT
set -euo pipefail
run=$1 prefix=$2 dll=$3 script=$4
w() { "$run" "$prefix" "$@"; }
path=$(w winepath -w "$dll" | tr -d '\r')
w regsvr32 /s "$path" || { echo "vbscript: regsvr32 exited $?" >&2; exit 1; }
trap 'w regsvr32 /u /s "$path" || true' EXIT
got=$(w cscript //nologo "$(w winepath -w "$script" | tr -d '\r')" | tr -d '\r')
expected='TypeName(Connect) = Connect
TypeName(docQuire) = docQuire
docQuire.Enabled read: 394 Property is write-only (QuireAddin)
docQuire.Enabled = True: 0
docQuire.CurrentWizard read: 394 Property is write-only
Connect.NonModalApp = False: 383 Can'\''t assign to read-only property'
if [ "$got" != "$expected" ]; then
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") >&2 || true
  echo "vbscript: the script saw other answers" >&2
  exit 1
fi
echo "vbscript: $(printf '%s\n' "$got" | wc -l) answers as expected"
