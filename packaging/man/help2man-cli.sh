#!/bin/sh
# Runs quarlex-cli ($QUARLEX_CLI) for help2man. The tool's usage block, a
# "Usage:" line followed by one indented line per form, is rewritten into the
# "Usage: A" / "  or:  B" shape from which help2man makes the SYNOPSIS, one
# form a line. Everything else passes through unchanged, so the man page
# says what --help says.
set -eu
"$QUARLEX_CLI" "$@" | awk '
  state == 0 && /^Usage:[ \t]*$/ { state = 1; next }
  state == 1 && /^[ \t]+[^ \t]/ {
    sub(/^[ \t]+/, "")
    print (forms++ ? "  or:  " : "Usage: ") $0
    next
  }
  state == 1 { state = 2 }
  { print }
'
