#!/bin/sh
# The category folders a save dialog offers, below a library folder given as $1:
# names with blanks and bytes beyond ASCII (UTF-8 and a Latin-1 byte), two levels
# deep, and one folder that only a link reaches.
set -e
lib="$1"
[ -d "$lib" ] || { echo "no library folder: $lib" >&2; exit 1; }
mkdir -p "$lib/Lead Sounds é/Sub ü/Deep ß"
mkdir -p "$lib/Pads/Warm One"
mkdir -p "$lib/$(printf 'Caf\351 Latin')"
mkdir -p "$lib/Pads/Linked Target"
ln -s "$lib/Pads/Linked Target" "$lib/Pads/Shortcut"
