#!/bin/sh
# Renders every manual page in the folder as man would (and as lintian does) and fails on any
# warning of groff's or man's.
set -eu
found=0
for page in "$1"/*.gz; do
    [ -e "$page" ] || continue
    found=1
    messages=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    if [ -n "$messages" ]; then
        echo "$page:"
        echo "$messages"
        exit 1
    fi
    echo "$page: no warnings"
done
[ $found -eq 1 ] || { echo "no manual pages in $1"; exit 1; }
