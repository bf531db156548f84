# bash completion of quire: commands, addin actions, options, buttons and files.
_quire() {
    local cur prev words cword
    _init_completion || return

    # The command, the addin action, and how many operands (FILE, BUTTON...) come before
    # the word being completed; an option's argument is not an operand.
    local cmd="" action="" operands=0 i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --answer | --component | --wizard | --codepage | --dll-path | --jobs) ((i++)) ;;
            -*) ;;
            *)
                if [[ -z $cmd ]]; then
                    cmd=${words[i]}
                elif [[ $cmd == addin && -z $action ]]; then
                    action=${words[i]}
                else
                    ((operands++))
                fi
                ;;
        esac
    done

    case $prev in
        --answer)
            COMPREPLY=($(compgen -W "yes no" -- "$cur"))
            return
            ;;
        --codepage)
            COMPREPLY=($(compgen -W "1252 874 932 936 949 950 1250 1251 1253 1254 1255 1256 1257 1258" -- "$cur"))
            return
            ;;
        --component | --wizard) return ;;
        --dll-path | --jobs) return ;;
    esac

    local opts
    case "$cmd${action:+ $action}" in
        "") opts="--help --version" ;;
        show) opts="--json --wizards --codepage --help" ;;
        press) opts="--answer --list --trace --json --dry-run --component --wizard --codepage --help" ;;
        shell) opts="--component --wizard --codepage --help" ;;
        check) opts="--json --fix --dry-run --jobs --codepage --help" ;;
        addin) opts="--help" ;;
        "addin register" | "addin unregister") opts="--help" ;;
        "addin list") opts="--json --help" ;;
        "addin export-reg") opts="--dll-path --help" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
        return
    fi

    case "$cmd${action:+ $action}" in
        "") COMPREPLY=($(compgen -W "show press shell check addin" -- "$cur")) ;;
        addin) COMPREPLY=($(compgen -W "register unregister list export-reg" -- "$cur")) ;;
        show | shell) ((operands == 0)) && _filedir '@(vbp|frm|ctl|dob|pag)' ;;
        press)
            if ((operands == 0)); then
                _filedir '@(vbp|frm|ctl|dob|pag)'
            else
                COMPREPLY=($(compgen -W "first back forward last end beginning delete before after" \
                    -- "$cur"))
            fi
            ;;
        check) _filedir '@(vbp|frm|ctl|dob)' ;;
        "addin export-reg") ((operands == 0)) && _filedir reg ;;
    esac
} &&
    complete -F _quire quire
