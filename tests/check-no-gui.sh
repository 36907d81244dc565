#!/bin/sh
# Fails when any program given links Qt Gui or Qt Widgets: what runs on a headless machine must
# not need a desktop's libraries.
status=0
for program in "$@"; do
    # A program that is missing or that ldd cannot read is a failure, not a pass.
    if ! libraries=$(ldd "$program"); then
        echo "$program: ldd cannot read it" >&2
        status=1
    elif echo "$libraries" | grep -E 'libQt6(Gui|Widgets)'; then
        echo "$program links a desktop library" >&2
        status=1
    fi
done
exit $status
