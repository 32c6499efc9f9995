#!/usr/bin/env bash
# The README's picture of the Standalone can be taken again: the screenshot tool, run into a
# folder of its own, leaves a PNG at least as large as the front panel.
# usage: standalone_screenshot_test.sh SCREENSHOT_TOOL STANDALONE_PROGRAM
set -u

tool=$1
app=$2
panel_width=1280
panel_height=379

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$tool" "$work/standalone.png" "$app" || { echo "FAIL: the screenshot tool failed"; exit 1; }
[ -s "$work/standalone.png" ] || { echo "FAIL: no picture written"; exit 1; }

read -r format width height < <(identify -format '%m %w %h\n' "$work/standalone.png" 2>&1 | head -n 1)
echo "picture: ${format:-?} ${width:-?}x${height:-?}"
[ "${format:-}" = PNG ] || { echo "FAIL: not a PNG"; exit 1; }
[ "$width" -ge "$panel_width" ] && [ "$height" -ge "$panel_height" ] \
    || { echo "FAIL: smaller than the ${panel_width}x${panel_height} panel"; exit 1; }
# The panel fills the window: a window left blank would be a single colour.
colours=$(identify -format '%k' "$work/standalone.png")
echo "colours: $colours"
[ "$colours" -gt 1000 ] || { echo "FAIL: hardly anything painted ($colours colours)"; exit 1; }
echo "PASS"
