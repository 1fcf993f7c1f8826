#!/bin/sh
# The man page renders without a warning and describes every option of the program.
set -eu
page=$1
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    echo "groff warns: $warnings"
    exit 1
fi
# Plain text whatever groff's output style: no overstriking (older groff), no SGR escape
# sequences (groff 1.23 and later).
text=$(groff -man -Tascii -P-bcou "$page" 2>/dev/null)
for option in -f --input-file -d --output-dir -h --help -u --unbitstuff -c --unbitstuff-char \
    -t --unbitstuff-targets -s --notrailing-space --thunderbird -V --version --progress --no-progress \
    -r --recursive --skip-deleted POSIXLY_CORRECT --decode-subjects --date-prefix --message-times \
    --labels --skip-labels --name --subject-length --ascii-names \
    --update --skip-duplicates --manifest --keep-going; do
    printf '%s\n' "$text" | grep -q -- "$option" || { echo "man page lacks $option"; exit 1; }
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "MAIL STORES" "GOOGLE TAKEOUT" "FILE NAMES" UNBITSTUFFING "EXIT STATUS" \
    ENVIRONMENT EXAMPLES "SEE ALSO"; do
    printf '%s\n' "$text" | grep -q "^$section" || { echo "man page lacks section $section"; exit 1; }
done
echo "man page: 0 warnings, every option and section present"
