#!/bin/sh
# zsh loads the completion for mailcleave through its completion system, and the completion
# names every option, with files after -f and only directories after -d.
#   zsh_completion_test.sh COMPLETION-FILE
set -eu
dir=$(cd "$(dirname "$1")" && pwd)
specs=$(zsh -f -c "
    fpath=($dir \$fpath)
    autoload -Uz compinit && compinit -u -D
    [[ \${_comps[mailcleave]} == _mailcleave ]] || { print 'not registered for mailcleave'; exit 1 }
    _arguments() { print -rl -- \"\$@\" }
    _mailcleave")
for option in -f --input-file= -d --output-dir= -h --help -V --version -u --unbitstuff -c \
    --unbitstuff-char= -t --unbitstuff-targets= -s --notrailing-space --thunderbird --progress \
    --no-progress -r --recursive --skip-deleted --decode-subjects --date-prefix --message-times \
    --labels --skip-labels= --name= --subject-length= --ascii-names \
    --update --skip-duplicates --manifest= --keep-going; do
    printf '%s\n' "$specs" | grep -q -- "^\\(([^)]*)\\)\\?$option[+]\\?\\[" ||
        { echo "no completion for $option"; printf '%s\n' "$specs"; exit 1; }
done
printf '%s\n' "$specs" | grep -q -- '^(-f --input-file)-f+\[.*:_files$' || { echo "-f completes no files"; exit 1; }
printf '%s\n' "$specs" | grep -q -- '^(-d --output-dir)-d+\[.*:_files -/$' || { echo "-d completes no directories"; exit 1; }
echo "zsh completion: registered, every option named"
