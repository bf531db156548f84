# bash completion of quire-studio: a project or form file.
_quire_studio() {
    local cur prev words cword
    _init_completion || return
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--help --help-all --version" -- "$cur"))
        return
    fi
    _filedir '@(vbp|frm|ctl|dob|pag)'
} &&
    complete -F _quire_studio quire-studio
