#!/bin/sh
# `make run` builds the programs and nothing of the tests or benchmarks: a first run would
# otherwise spend most of its time on them. Ninja lists everything the target needs.
#   check-make-run.sh SOURCE-DIR BUILD-DIR
set -eu
source_dir=$1
build_dir=$2
if ! make -s -n -C "$source_dir" run BUILD="$build_dir" | grep -q -- '--target programs'; then
    echo "make run does not build the target programs" >&2
    exit 1
fi
inputs=$(ninja -C "$build_dir" -t inputs programs)
if printf '%s\n' "$inputs" | grep -E "^$source_dir/(tests|bench)/|/(tests|bench)/CMakeFiles/"; then
    echo "the target programs needs the tests or benchmarks above" >&2
    exit 1
fi
for program in orbeck-cli orbeck-relay orbeck-box; do
    printf '%s\n' "$inputs" | grep -q "src/$program/" || {
        echo "the target programs misses $program" >&2
        exit 1
    }
done
