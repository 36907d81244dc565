#!/bin/sh
# Fails when the folders under SRC include each other in a circle, at the level of the libraries
# and programs (base, core, gui, ...) and at the level of their subfolders (core/list,
# core/xmlfile, ...), or when a program's folder is included from outside it. A circle leaves no
# order in which the folders can be read, tested or moved apart. Prints the includes at fault.
# usage: check-include-layers.sh SRC
set -eu
src=$1

cd "$src"
# One line per include of another folder: "from to file included".
edges=$(grep -rHo --include='*.h' --include='*.cpp' '^#include "[^"]*/[^"]*"' . |
    sed -e 's|^\./||' -e 's|:#include "| |' -e 's|"$||' |
    while read -r file included; do
        from=${file%/*}
        to=${included%/*}
        [ "$from" != "$to" ] && [ -d "$to" ] && echo "$from $to $file $included"
    done) || true
if [ -z "$edges" ]; then
    echo "no include between folders found under $src: the check is not reading the tree" >&2
    exit 1
fi

status=0
members=""
# Circles among the pairs of folders given, "from to" a line.
circles() {
    if ! loop=$(echo "$1" | tsort 2>&1 >/dev/null); then
        loop=$(echo "$loop" | sed -n 's/^tsort: //p' | grep -v 'input contains a loop')
        echo "folders include each other in a circle:" $loop >&2
        members="$members $loop"
        status=1
    fi
}
circles "$(echo "$edges" | awk '{ split($1, a, "/"); split($2, b, "/");
    if (a[1] != b[1]) print a[1], b[1] }')"
circles "$(echo "$edges" | awk '{ print $1, $2 }')"
if [ $status -ne 0 ]; then
    echo "the includes that close them:" >&2
    echo "$edges" | awk -v members="$members" '
        BEGIN { n = split(members, m, " "); for (i = 1; i <= n; i++) in_loop[m[i]] = 1 }
        { split($1, a, "/"); split($2, b, "/")
          if (($1 in in_loop && $2 in in_loop) || (a[1] != b[1] && a[1] in in_loop && b[1] in in_loop))
              print "  " $3 ": " $4 }' >&2
fi

# A program is no library: nothing outside its folder includes it.
programs=$(echo "$edges" | awk '{ split($1, a, "/"); split($2, b, "/");
    if (a[1] != b[1] && b[1] ~ /^orbeck/) print "  " $3 ": " $4 }')
if [ -n "$programs" ]; then
    echo "a program's folder is included from outside it:" >&2
    echo "$programs" >&2
    status=1
fi
exit $status
