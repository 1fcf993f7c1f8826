#!/bin/bash
# The bash completion offers the options, files after -f and only directories after -d, also
# for names with blanks and for the --option=value forms.
set -eu
script=$1
source "$script"
[ "$(complete -p mailcleave)" = "complete -F _mailcleave mailcleave" ]

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir inbox.d "Local Folders"
touch inbox.mbox "Local File"

# The replies for the words, the last one being completed, sorted and each ended by "|".
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _mailcleave
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | sed 's/$/|/' | tr -d '\n'
}

expect() {
    if [ "$1" != "$2" ]; then
        echo "expected [$2], got [$1]"
        exit 1
    fi
}

expect "$(complete_words mailcleave --un)" "--unbitstuff|--unbitstuff-char|--unbitstuff-targets|"
expect "$(complete_words mailcleave --th)" "--thunderbird|"
expect "$(complete_words mailcleave --sk)" "--skip-deleted|--skip-duplicates|--skip-labels|"
expect "$(complete_words mailcleave --la)" "--labels|"
expect "$(complete_words mailcleave --skip-labels '')" ""
expect "$(complete_words mailcleave --rec)" "--recursive|"
expect "$(complete_words mailcleave --d)" "--date-prefix|--decode-subjects|"
expect "$(complete_words mailcleave --m)" "--manifest|--message-times|"
expect "$(complete_words mailcleave --na)" "--name|"
expect "$(complete_words mailcleave --su)" "--subject-length|"
expect "$(complete_words mailcleave --as)" "--ascii-names|"
expect "$(complete_words mailcleave --name '')" ""
expect "$(complete_words mailcleave --subject-length '')" ""
expect "$(complete_words mailcleave --up)" "--update|"
expect "$(complete_words mailcleave --ke)" "--keep-going|"
expect "$(complete_words mailcleave --manifest inb)" "inbox.d|inbox.mbox|"
expect "$(complete_words mailcleave --ver)" "--version|"
expect "$(complete_words mailcleave --pro)" "--progress|"
expect "$(complete_words mailcleave --no)" "--no-progress|--notrailing-space|"
expect "$(complete_words mailcleave -f inb)" "inbox.d|inbox.mbox|"
expect "$(complete_words mailcleave -d inb)" "inbox.d|"
expect "$(complete_words mailcleave --output-dir inb)" "inbox.d|"
expect "$(complete_words mailcleave -c '')" ""
expect "$(complete_words mailcleave -f 'Local\ F')" "Local File|Local Folders|"
expect "$(complete_words mailcleave -f '"Local Fo')" "Local Folders|"
expect "$(complete_words mailcleave -d Lo)" "Local Folders|"
expect "$(complete_words mailcleave --input-file=inbox.m)" "--input-file=inbox.mbox|"
expect "$(complete_words mailcleave --output-dir=L)" "--output-dir=Local Folders|"
expect "$(complete_words mailcleave --input-file = inbox.m)" "inbox.mbox|"
expect "$(complete_words mailcleave --output-dir = 'Local\ ')" "Local Folders|"
echo "completion: options, files and directories offered as expected"
