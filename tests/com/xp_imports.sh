#!/usr/bin/env bash
# QuireAdd.dll imports nothing that Windows XP SP3 lacks: every entry of its import table is
# on the list of functions known to be on XP (xp_imports.txt), and it imports by name only.
# A list of what XP has, rather than of what later systems added: no list of newer functions
# is ever complete, and the linker can bring one in from the runtime libraries unasked.
#   xp_imports.sh OBJDUMP DLL ALLOWED
set -euo pipefail
objdump=$1 dll=$2 allowed=$3
fail() { echo "xp_imports: $*" >&2; exit 1; }

table=$("$objdump" -p "$dll")
# Each imported DLL's block lists "vma  hint  name" lines; a line without a name is an import by
# ordinal, which no list of names can vouch for.
imports=$(printf '%s\n' "$table" | awk '
  /DLL Name:/ { dll = toupper($3); next }
  /^$/ { next }
  dll && /^\t[0-9a-f]+\t/ { if (NF >= 3) print dll, $3; else print dll, "#ordinal" }
  /^[^\t]/ && !/DLL Name:/ { dll = "" }' | sort -u)
[ -n "$imports" ] || fail "no imports found in $dll: is it a DLL?"
unknown=$(comm -23 <(printf '%s\n' "$imports") <(grep -v '^#' "$allowed" | sed '/^$/d' | sort -u))
[ -z "$unknown" ] || fail "imports not known to be on Windows XP:
$unknown"
echo "xp_imports: $(printf '%s\n' "$imports" | wc -l) imports, all on Windows XP"
