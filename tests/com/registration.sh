#!/usr/bin/env bash
# QuireAdd.dll registered for real, under Wine: regsvr32 writes the entries (checked one by
# one with reg query), a host creates the classes through the registry, regsvr32 /u leaves
# the registry exactly as it was. Also: the exports are undecorated and only system DLLs are
# imported.
#   registration.sh WINE_RUN PREFIX DLL REGISTERED_TESTS OBJDUMP
set -euo pipefail
run=$1 prefix=$2 dll=$3 registered=$4 objdump=$5
w() { "$run" "$prefix" "$@"; }
fail() { echo "registration: $*" >&2; exit 1; }

exports=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NR>1 && NF {print $NF}' | sort | tr '\n' ' ')
[ "$exports" = "DllCanUnloadNow DllGetClassObject DllGetVersionInfo DllRegisterServer DllUnregisterServer " ] ||
  fail "exports are: $exports"
imports=$("$objdump" -p "$dll" | awk '/DLL Name:/ {print toupper($3)}' | sort | tr '\n' ' ')
for name in $imports; do
  case $name in
    ADVAPI32.DLL | COMCTL32.DLL | GDI32.DLL | KERNEL32.DLL | MSVCRT.DLL | OLE32.DLL | OLEAUT32.DLL | \
      USER32.DLL) ;;
    *) fail "imports $name (all imports: $imports)" ;;
  esac
done

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export_registry() {
  w reg export 'HKEY_CURRENT_USER\Software' "$work/$1-user.reg" /y >/dev/null
  w reg export 'HKEY_LOCAL_MACHINE\Software\Classes' "$work/$1-classes.reg" /y >/dev/null
}
export_registry before

path=$(w winepath -w "$dll" | tr -d '\r')
w regsvr32 /s "$path" || fail "regsvr32 exited $?"

# reg query KEY NAME: the value's data ("" names the default value).
value() {
  local out
  if [ -z "$2" ]; then out=$(w reg query "$1" /ve 2>/dev/null) || return 1
  else out=$(w reg query "$1" /v "$2" 2>/dev/null) || return 1; fi
  printf '%s\n' "$out" | tr -d '\r' | awk -F'    ' 'NF >= 4 {print $4; exit}'
}
connect='{08B6BB3C-DD4F-42EC-80E4-563FC30A01C4}'
doc='{BECA1338-8AF8-4BF9-829D-F7AF93A76264}'
lib='{DCC70736-055B-416C-958F-4572FEA8057D}'
addin='HKCU\Software\Microsoft\Visual Basic\6.0\Addins\QuireAddin.Connect'
while IFS='|' read -r key name expected; do
  [ -n "$key" ] || continue
  got=$(value "$key" "$name") || fail "missing: $key ${name:-(default)}"
  [ "$got" = "$expected" ] || fail "$key ${name:-(default)} is \"$got\", expected \"$expected\""
done <<TABLE
HKCR\\QuireAddin.Connect||QuireAddin.Connect
HKCR\\QuireAddin.Connect\\Clsid||$connect
HKCR\\QuireAddin.docQuire\\Clsid||$doc
HKCR\\CLSID\\$connect\\InprocServer32||$path
HKCR\\CLSID\\$connect\\InprocServer32|ThreadingModel|Apartment
HKCR\\CLSID\\$connect\\ProgID||QuireAddin.Connect
HKCR\\CLSID\\$connect\\TypeLib||$lib
HKCR\\CLSID\\$doc\\InprocServer32||$path
HKCR\\CLSID\\$doc\\MiscStatus\\1||131473
HKCR\\TypeLib\\$lib\\1.1||Quire AddIn
HKCR\\TypeLib\\$lib\\1.1\\0\\win32||$path
HKCR\\Interface\\{09186929-A3B2-48E7-9522-3F1534863BE8}||_Connect
HKCR\\Interface\\{CB63EC95-792D-4C40-BFD7-DEF73B9BC4B8}||_docQuire
HKCR\\Interface\\{BE6AD38A-F1D7-40DB-BC2D-70E36BFB170B}||_docQuire
HKCR\\Interface\\{CB63EC95-792D-4C40-BFD7-DEF73B9BC4B8}\\TypeLib|Version|1.1
$addin|FriendlyName|Quire Addin
$addin|LoadBehavior|0x1
$addin|CommandLineSafe|0x0
$addin|LoadOnDemand|0x0
$addin|ShowInAddInManager|0x1
$addin|UseSatelliteDll|0x0
$addin|FirstTimeSetup|0x0
$addin|Unattended|0x0
TABLE
w "$registered"

w regsvr32 /u /s "$path" || fail "regsvr32 /u exited $?"
export_registry after
for part in user classes; do
  cmp -s "$work/before-$part.reg" "$work/after-$part.reg" ||
    { diff <(iconv -f UTF-16 -t UTF-8 "$work/before-$part.reg") <(iconv -f UTF-16 -t UTF-8 "$work/after-$part.reg") | head -20 >&2; fail "unregistration left the registry changed ($part)"; }
done
WINEPREFIX=$prefix wineserver -w
echo "registration: 23 entries written, classes created through the registry, all removed"
