# bash completion for mailcleave

_mailcleave() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    case $prev in
        -f|--input-file)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        -d|--output-dir)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        -c|--unbitstuff-char|-t|--unbitstuff-targets)
            COMPREPLY=()
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-f --input-file -d --output-dir -h --help -u --unbitstuff
            -c --unbitstuff-char -t --unbitstuff-targets -s --notrailing-space
            --thunderbird' -- "$cur"))
    fi
}

complete -F _mailcleave mailcleave
