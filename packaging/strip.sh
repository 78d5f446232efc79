#!/bin/sh
# strip as Debian's packaging tools run it.
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
