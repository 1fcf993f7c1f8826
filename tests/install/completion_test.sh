#!/bin/bash
# The bash completion offers the options, files after -f and only directories after -d.
set -eu
script=$1
source "$script"
[ "$(complete -p mailcleave)" = "complete -F _mailcleave mailcleave" ]

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir inbox.d
touch inbox.mbox

complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _mailcleave
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

expect() {
    if [ "$1" != "$2" ]; then
        echo "expected [$2], got [$1]"
        exit 1
    fi
}

expect "$(complete_words mailcleave --un)" "--unbitstuff --unbitstuff-char --unbitstuff-targets "
expect "$(complete_words mailcleave --th)" "--thunderbird "
expect "$(complete_words mailcleave -f inb)" "inbox.d inbox.mbox "
expect "$(complete_words mailcleave -d inb)" "inbox.d "
expect "$(complete_words mailcleave --output-dir inb)" "inbox.d "
expect "$(complete_words mailcleave -c '')" " "
echo "completion: options, files and directories offered as expected"
