#!/usr/bin/env bash
# The release zip holds one folder, named as the zip, with the DLL (the build's, without its
# debugging sections, still exporting the server's entry points) and its README.
#   release_zip.sh ZIP DLL README STRIP OBJDUMP
set -euo pipefail
zip=$1 dll=$2 readme=$3 strip=$4 objdump=$5
fail() { echo "release zip: $*" >&2; exit 1; }
[ -f "$zip" ] || fail "no $zip"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=$(basename "$zip" .zip)

listing=$(cd "$work" && cmake -E tar tf "$zip" | sed 's|/$||' | sort)
expected=$(printf '%s\n' "$name" "$name/QuireAdd.dll" "$name/README.md" | sort)
[ "$listing" = "$expected" ] || fail "holds: $(echo $listing), not: $(echo $expected)"

(cd "$work" && cmake -E tar xf "$zip")
cmp "$readme" "$work/$name/README.md" || fail "README.md is not the README"
# Each strip stamps the time and sums the file again: those two header fields may differ.
"$strip" --strip-debug -o "$work/expected.dll" "$dll"
pe=$(od -An -tu4 -j60 -N4 "$work/expected.dll" | tr -d ' ')
stamp=$((pe + 8)) checksum=$((pe + 24 + 64))
if ! cmp -s "$work/expected.dll" "$work/$name/QuireAdd.dll"; then
  [ "$(stat -c %s "$work/expected.dll")" = "$(stat -c %s "$work/$name/QuireAdd.dll")" ] ||
    fail "QuireAdd.dll is not the build's: another size"
  cmp -l "$work/expected.dll" "$work/$name/QuireAdd.dll" >"$work/differences" || true
  while read -r offset _ _; do
    offset=$((offset - 1))
    if ((offset < stamp || offset >= stamp + 4)) && ((offset < checksum || offset >= checksum + 4)); then
      fail "QuireAdd.dll is not the build's: byte $offset differs"
    fi
  done <"$work/differences"
fi
"$objdump" -h "$work/$name/QuireAdd.dll" >"$work/sections"
if grep -F .debug_ "$work/sections" >/dev/null; then fail "QuireAdd.dll keeps debugging sections"; fi
"$objdump" -p "$work/$name/QuireAdd.dll" >"$work/exports"
for entry in DllRegisterServer DllUnregisterServer DllGetClassObject DllCanUnloadNow; do
  grep -w "$entry" "$work/exports" >/dev/null || fail "QuireAdd.dll does not export $entry"
done
echo "release zip: $name.zip holds QuireAdd.dll and README.md"
