#!/bin/sh
# Renders the window icon (window_icon.png, built into the programs) from the icon the
# package installs, for toolkits without an SVG image plugin. Run again after changing
# packaging/linux/kr29-flasher.svg; needs rsvg-convert (Debian: librsvg2-bin).
set -eu
here=$(dirname "$0")
rsvg-convert --width 128 --height 128 --output "$here/window_icon.png" \
  "$here/../../packaging/linux/kr29-flasher.svg"
