#!/usr/bin/env bash
# ferrovox-render.exe under Wine against the Linux ferrovox-render: the same output bytes.
#   programs  the demo input through each of the nine factory programs, in double and in float
#   formats   the demo input as WAV, AIFF, FLAC and Ogg Vorbis, processing off: each file is
#             decoded to the same samples
# usage: render_matches_linux.sh programs|formats LINUX_RENDER WINDOWS_RENDER WINE_RUN REPO_ROOT
set -euo pipefail
mode="$1"
linux=$(realpath "$2")
windows=$(realpath "$3")
wine_run=$(realpath "$4")
repo_root=$(realpath "$5")
python=/usr/bin/python3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"$python" "$repo_root/tools/demo/make_demo_input.py" demo.wav

same=0
different=0
# compare NAME ARGUMENTS...: renders INPUT with both, output files NAME-linux.wav, NAME-windows.wav.
compare() {
  local name="$1" input="$2"; shift 2
  "$linux" --quiet "$@" "$input" "$name-linux.wav"
  # Relative names: Wine's programs see the folder as a Windows path of their own.
  "$wine_run" "$windows" --quiet "$@" "$input" "$name-windows.wav"
  if cmp -s "$name-linux.wav" "$name-windows.wav"; then
    echo "same      $name"
    same=$((same + 1))
  else
    echo "DIFFERENT $name: $(cmp -l "$name-linux.wav" "$name-windows.wav" | wc -l) bytes differ"
    different=$((different + 1))
  fi
}

case "$mode" in
  programs)
    for program in 0 1 2 3 4 5 6 7 8; do
      for precision in double float; do
        compare "program$program-$precision" demo.wav --program "$program" --precision "$precision"
      done
    done
    ;;
  formats)
    "$python" - demo.wav demo.aiff <<'PY'
import sys, wave, warnings
warnings.simplefilter("ignore", DeprecationWarning)
import aifc
with wave.open(sys.argv[1], "rb") as w:
    channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.readframes(w.getnframes())
# AIFF holds big-endian samples.
swapped = bytearray(len(frames))
for i in range(0, len(frames), width):
    swapped[i:i + width] = frames[i:i + width][::-1]
with aifc.open(sys.argv[2], "wb") as a:
    a.setnchannels(channels); a.setsampwidth(width); a.setframerate(rate)
    a.writeframes(bytes(swapped))
PY
    flac --silent --force -o demo.flac demo.wav
    oggenc --quiet -q 6 -o demo.ogg demo.wav
    for input in demo.wav demo.aiff demo.flac demo.ogg; do
      compare "${input/./-}" "$input" --set Power=Off --precision float
    done
    ;;
  *)
    echo "usage: $0 programs|formats LINUX_RENDER WINDOWS_RENDER WINE_RUN REPO_ROOT" >&2
    exit 2
    ;;
esac

echo "$same the same, $different different"
[ "$different" -eq 0 ]
