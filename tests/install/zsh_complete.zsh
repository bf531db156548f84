# zsh_complete.zsh COMPLETION_DIR WORK_DIR LINE WORD...: types LINE and a Tab into an
# interactive zsh with the completion of COMPLETION_DIR, in WORK_DIR, and succeeds when every
# WORD shows up in what zsh then draws (within ten seconds); else prints that and fails.
zmodload zsh/zpty
local dir=$1 work=$2 line=$3
shift 3
zpty z zsh -f -i
zpty -w z "PS1='> '; fpath=('$dir' \$fpath); autoload -U compinit; compinit -u -D; cd '$work'; print ready"
local out chunk clean
while zpty -r -t z chunk; do :; done
sleep 0.2
while zpty -r -t z chunk; do :; done
zpty -w -n z "quire $line"$'\t'
local deadline=$((SECONDS + 10)) missing=("$@")
while ((SECONDS < deadline && ${#missing} > 0)); do
  if zpty -r -t z chunk; then
    out+=$chunk
    # What the terminal shows: without escape sequences, blanks squeezed.
    clean=$(print -r -- "$out" | sed $'s/\e\\[[0-9;?]*[a-zA-Z]//g' | tr -s ' ')
    missing=()
    for word in "$@"; do [[ $clean == *$word* ]] || missing+=($word); done
  else
    sleep 0.05
  fi
done
zpty -d z
if ((${#missing})); then
  print -r -- "missing: $missing"
  print -r -- "$clean"
  exit 1
fi
