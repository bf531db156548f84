#!/usr/bin/env bash
# The COM test host plays the IDE for the registered QuireAdd.dll under Wine, on a virtual
# display (message boxes are windows), with the IDE's typed object model called through its
# type library: in each connect mode it connects the add-in through IDTExtensibility2, selects
# the wizard's form, presses the navigator's buttons, answers the confirmations from its
# script and saves; it fires every event source the add-in tracks the wizard through, and
# disconnects and connects the add-in again; COM then unloads the DLL. With a Linux `quire`,
# the same presses, clicked with the mouse on the document docked in the host's window, must
# save the same bytes as `quire press`, after a reconnection too.
#   comhost.sh WINE_RUN PREFIX DLL COMHOST EXAMPLE_DIR [QUIRE]
# Exits 77 (skipped) for the comparison when no Linux `quire` is given or built.
set -euo pipefail
run=$1 prefix=$2 dll=$3 comhost=$4 example=$5 quire=${6:-}
fail() { echo "comhost: $*" >&2; exit 1; }

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

# One Xvfb for the whole run; the prefix's wineserver is ended with it so that no later run
# finds it attached to a display that is gone.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1024x768x24' "$0" "$@"
fi
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"; WINEPREFIX=$prefix wineserver -k 2>/dev/null || true' EXIT
w() { "$run" "$prefix" "$@"; }
# A crash ends the program with a report instead of waiting on a dialog.
w reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
# Where the add-in keeps DisplayOnConnect: every run starts without it.
settings='HKCU\Software\VB and VBA Program Settings\Microsoft Visual Basic AddIns'
forget() { w reg delete "$settings" /f >/dev/null 2>&1 || true; }
forget
w regsvr32 /s "$dll" || fail "regsvr32 failed"

# Runs the host on a fresh copy of the example: comhost NAME ARGS...; its output in NAME.out.
comhost() {
  local name=$1
  shift
  cp -r "$example" "$work/$name"
  w "$comhost" "$work/$name/Wizard.vbp" "$@" >"$work/$name.out" 2>&1 ||
    fail "$name: exit status $? ($(cat "$work/$name.out"))"
}
expect() {
  grep -qF -- "$2" "$work/$1.out" || fail "$1: no line '$2' in: $(cat "$work/$1.out")"
}

delete_box='box: QuireAddin: If you delete this page, all controls on that page will also be deleted. Really delete this page? [Yes/No] -> '
# mode, answers, presses; then the lines each run must print.
comhost startup --mode 1 --answer yes 2 6
comhost after-startup --mode 0 --answer yes 2 6
comhost external --mode 2 --answer no 6
comhost command-line --mode 3 8 4
expect startup 'connected in mode 1: window "QuireAddin", hidden'
expect after-startup 'connected in mode 0: window "QuireAddin", hidden'
expect external 'connected in mode 2: window "QuireAddin", shown'
expect command-line 'connected in mode 3: window "QuireAddin", hidden'
for name in startup after-startup; do
  expect $name "${delete_box}Yes, owned by the main window"
  expect $name 'box: QuireAddin: Are you sure you want to delete this page? [Yes/No] -> Yes, owned by the main window'
  expect $name 'saved frmWizard.frm'
done
expect external "${delete_box}No, owned by the main window"
expect command-line 'selected frmWizard: Page 1'
expect command-line 'press 4: Page 2'
# The host chooses the navigator's form as quire does: a form named in any case, even one
# without a wizard; a name that is no component is refused with the project's file.
comhost named --mode 3 --component FRMABOUT
expect named 'selected frmAbout: Page 1'
cp -r "$example" "$work/unknown"
if w "$comhost" "$work/unknown/Wizard.vbp" --mode 3 --component frmNone >"$work/unknown.out" 2>&1; then
  fail "unknown: a component that is not there was taken"
fi
expect unknown "Wizard.vbp: no component named 'frmNone'"

# The add-in's button on the host's toolbar: its face came through the clipboard; a mouse
# click on it shows the window, docked. The add-in remembers it open, so the next connection
# in mode 0 opens it at once.
comhost toolbar --mode 0 --show
expect toolbar 'connected in mode 0: window "QuireAddin", hidden'
expect toolbar 'toolbar: button 11 of 12 "QuireAddin Window", drawn 16x16 from bitmap 101 of QuireAdd.dll'
expect toolbar 'clicked "QuireAddin Window": window "QuireAddin", shown, docked'
w reg query "$settings\QuireAddin" /v DisplayOnConnect | grep -E 'DisplayOnConnect +REG_SZ +1' >/dev/null ||
  fail "toolbar: DisplayOnConnect is not 1"
comhost reopened --mode 0
expect reopened 'connected in mode 0: window "QuireAddin", shown'
forget
# Tracking: each click on the toolbar button shows the window with the navigator's buttons
# disabled until the next tracking event hands the wizard back; removing the project leaves
# no wizard.
comhost track --mode 0 --track
for event in VBComponentsEvents.ItemSelected VBComponentsEvents.ItemActivated \
  VBControlsEvents.ItemAdded VBControlsEvents.ItemRenamed VBControlsEvents.ItemRemoved; do
  expect track "track $event: 0 then 9 of 9 buttons enabled"
done
expect track 'track VBProjectsEvents.ItemRemoved: 9 then 0 of 9 buttons enabled'
# Unloaded and loaded again in the same session: the button goes and comes back, and the
# presses work in the window of the new connection.
comhost reconnect --mode 0 --show --reconnect --click 8 4
expect reconnect 'disconnected: 0 add-in buttons on the toolbar'
expect reconnect 'reconnected in mode 0: window "QuireAddin", shown, 1 add-in button on the toolbar'
expect reconnect 'press 4: Page 2'
forget
# A client of the object model that is none of ours: Wine's VBScript, late-bound through the
# script control, sees the IDE's names and types; OLE Automation refuses what they refuse.
comhost client --mode 0 --script "$(dirname "$0")/comhost_client.vbs"
expect client 'script: TypeName CommandBars/CommandBar/_CommandBarButton; bar 2 Standard with 12 controls; frmWizard of OrderWizard with 17 controls, wizMain a FolioCtl; Visible = "maybe": error 13, Visible True; CreateToolWindow with a Variant: error 13'
forget
# The keyboard in the docked document: after the box of a refused deletion the focus is back
# on "Delete Page", and Tab goes on in tab order (the buttons' indexes), round to the first.
comhost keyboard --mode 0 --show --click --tab 3 --answer no 6
expect keyboard "${delete_box}No, owned by the main window"
# A Windows program's lines end in CR LF.
tabs=$(grep '^tab: ' "$work/keyboard.out" | tr -d '\r' | tr '\n' '|')
[ "$tabs" = 'tab: New Page Before Current|tab: New Page After Current|tab: First Page|' ] ||
  fail "keyboard: the focus went $tabs"
forget

for name in startup after-startup external command-line toolbar reopened track reconnect client keyboard; do
  expect $name 'unloaded QuireAdd.dll'
  if grep -q '^failed: ' "$work/$name.out"; then fail "$name: $(grep '^failed: ' "$work/$name.out")"; fi
done
grep -q '^saved' "$work/external.out" && fail "external: saved though the deletion was refused"
cmp -s "$example/frmWizard.frm" "$work/external/frmWizard.frm" || fail "external: form changed"
cmp -s "$example/frmWizard.frm" "$work/command-line/frmWizard.frm" && fail "command-line: form not changed"

w regsvr32 /u /s "$dll" || fail "regsvr32 /u failed"

# The same presses through `quire press` on Linux save the same bytes. The test host presses
# them as a user would: it clicks the add-in's toolbar button to show the window, then each
# navigator button's window in the document docked there, and reads the label's window.
if [ -z "$quire" ] || [ ! -x "$quire" ]; then
  echo "comhost: no Linux quire to compare with; comparison skipped"
  exit 77
fi
w regsvr32 /s "$dll" || fail "regsvr32 failed"
sequences=(
  "8 4"
  "2 2 6:yes"
  "7 3 5 0:"
  "6:yes no"
  "8 8 1 4 6:yes yes"
  # Every kind: new after, last, back, first, forward, move both ways, new before, delete
  # confirmed twice, delete refused.
  "8 8 3 1 0 2 4 5 7 6 6:yes yes no"
)
i=0
for sequence in "${sequences[@]}"; do
  i=$((i + 1))
  presses=${sequence%%:*}
  answers=
  [[ $sequence == *:* ]] && answers=${sequence#*:}
  args=()
  for a in $answers; do args+=(--answer "$a"); done
  forget
  comhost "diff$i" --mode 0 --show --click "${args[@]}" $presses
  expect "diff$i" 'clicked "QuireAddin Window": window "QuireAddin", shown, docked'
  expect "diff$i" 'unloaded QuireAdd.dll'
  clicked=$(grep -c '^press [0-8]: ' "$work/diff$i.out" || true)
  [ "$clicked" = "$(wc -w <<<"$presses")" ] || fail "'$sequence': $clicked presses in: $(cat "$work/diff$i.out")"
  if grep -q '^failed: ' "$work/diff$i.out"; then fail "'$sequence': $(grep '^failed: ' "$work/diff$i.out")"; fi
  cp -r "$example" "$work/linux$i"
  QUIRE_REGISTRY="$work/registry.txt" "$quire" press "$work/linux$i/Wizard.vbp" $presses \
    "${args[@]}" </dev/null >"$work/linux$i.out" 2>&1 || fail "quire press $sequence: $(cat "$work/linux$i.out")"
  for form in "$example"/*.frm; do
    f=$(basename "$form")
    cmp "$work/linux$i/$f" "$work/diff$i/$f" || fail "'$sequence': $f differs"
  done
  echo "comhost: '$sequence' clicked, saved the same bytes"
done
# After a reconnection as well.
forget
comhost reconnected-diff --mode 0 --show --reconnect --click --answer yes 8 3 6
cp -r "$example" "$work/linux-reconnected"
QUIRE_REGISTRY="$work/registry.txt" "$quire" press "$work/linux-reconnected/Wizard.vbp" 8 3 6 \
  --answer yes </dev/null >"$work/linux-reconnected.out" 2>&1 ||
  fail "quire press 8 3 6: $(cat "$work/linux-reconnected.out")"
if grep -q '^failed: ' "$work/reconnected-diff.out"; then fail "reconnected: $(grep '^failed: ' "$work/reconnected-diff.out")"; fi
for form in "$example"/*.frm; do
  f=$(basename "$form")
  cmp "$work/linux-reconnected/$f" "$work/reconnected-diff/$f" || fail "reconnected: $f differs"
done
echo "comhost: reconnected, '8 3 6' clicked, saved the same bytes"
forget
w regsvr32 /u /s "$dll" || fail "regsvr32 /u failed"
