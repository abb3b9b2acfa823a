#!/bin/sh
# The usage of one quillon-cli command, cut from "quillon-cli --help", in the
# form help2man reads:
#   command-usage.sh CLI COMMAND     the command's usage lines and text
#   command-usage.sh CLI --version   quillon-cli's version line
set -eu
cli=$1
command=$2
if [ "$command" = --version ]; then
    exec "$cli" --version
fi
"$cli" --help | awk -v c="$command" '
    # A command entry starts with two blanks and the command name; its text
    # is indented further. The entries of one command (dump has two) are
    # kept: their usage lines first ("Usage:", then "  or:"), then their
    # texts, a blank line between them.
    /^  [a-z]/ {
        split($0, w, " "); inside = (w[1] == c)
        if (inside) { usage[n++] = substr($0, 3); text = text (text == "" ? "" : "\n") }
        next
    }
    /^[^ ]/ { inside = 0 }
    inside  { sub(/^      /, ""); text = text $0 "\n" }
    END {
        if (n == 0) exit 1
        print "Usage: quillon-cli " usage[0]
        for (i = 1; i < n; i++) print "  or:  quillon-cli " usage[i]
        printf "\n%s", text
    }
'
printf '\nExit status: 0 done, 1 failed (the message is on stderr), 2 bad usage.\n'
