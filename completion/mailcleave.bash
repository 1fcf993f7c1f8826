# bash completion for mailcleave

# The word as the shell will read it: without its opening quote and backslash escapes, so
# that "Local\ F" completes to "Local Folders".
_mailcleave_dequote() {
    local word=$1 plain="" index
    [[ $word == [\"\']* ]] && word=${word:1}
    for ((index = 0; index < ${#word}; index++)); do
        [[ ${word:index:1} == \\ ]] && ((index++))
        plain+=${word:index:1}
    done
    printf '%s' "$plain"
}

_mailcleave() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} option="" prefix=""
    # "--input-file=in" arrives as one word, or as three where "=" breaks words.
    if [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        prefix=$option=
        cur=${cur#*=}
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        option=${COMP_WORDS[COMP_CWORD-2]}
    else
        option=$prev
    fi

    local kind
    case $option in
        -f|--input-file|--manifest) kind=-f ;;
        -d|--output-dir) kind=-d ;;
        -c|--unbitstuff-char|-t|--unbitstuff-targets|--skip-labels|--name|--subject-length)
            COMPREPLY=()
            return
            ;;
    esac
    if [[ -n ${kind-} ]]; then
        compopt -o filenames 2>/dev/null
        local IFS=$'\n'
        COMPREPLY=($(compgen "$kind" -P "$prefix" -- "$(_mailcleave_dequote "$cur")"))
        return
    fi

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-f --input-file -d --output-dir -h --help -V --version -u
            --unbitstuff -c --unbitstuff-char -t --unbitstuff-targets -s --notrailing-space
            --thunderbird --progress --no-progress -r --recursive --skip-deleted
            --decode-subjects --date-prefix --message-times --labels --skip-labels --name
            --subject-length --ascii-names --update --skip-duplicates --manifest --keep-going' -- "$cur"))
    fi
}

complete -F _mailcleave mailcleave
