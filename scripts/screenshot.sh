#!/usr/bin/env bash
# Saves the whole screen of an X display (under Wine's virtual desktop: the
# desktop with its windows and their frames) as a PNG.
#
#   scripts/screenshot.sh DISPLAY OUT.png      e.g. scripts/screenshot.sh :7 shot.png
set -euo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: screenshot.sh DISPLAY OUT.png" >&2
  exit 2
fi
xwd -root -silent -display "$1" | convert xwd:- "png:$2"
