#!/usr/bin/env bash
# The same input and settings give the same output, bit for bit, through ferrovox-render (the
# processor as the plug-in compiles it), through the built LV2 bundle in our lilv host, and through
# the LV2, the VST3 and the CLAP in the hosting layer (quill-validate render): in single precision
# through all of them, in double precision through the renderer, the VST3 and the CLAP (the LV2
# has no double-precision processing).
# Usage: cross_format_identity.sh FERROVOX_RENDER LV2_RENDER LV2_BUNDLE_PARENT_DIR QUILL_VALIDATE VST3_BUNDLE CLAP_FILE
set -euo pipefail
renderer=$(realpath "$1")
lv2render=$(realpath "$2")
lv2parent=$(realpath "$3")
validator=$(realpath "$4")
vst3bundle=$(realpath "$5")
clapfile=$(realpath "$6")
# A relative LV2_PATH on purpose: lilv itself crashes on one, lv2-render must not.
cd "$(dirname "$lv2parent")"
export LV2_PATH="$(basename "$lv2parent")"
uri="https://www.quillmore.com/plugins/ferrovox"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

/usr/bin/python3 - "$scratch/input.wav" <<'PY'
import math, random, struct, sys, wave
random.seed(20261213)
rate, n = 48000, 48000
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate)
    frames = bytearray()
    for i in range(n):
        burst = 1.0 if (i // 6000) % 2 == 0 else 0.1
        left = 12000 * burst * math.sin(2 * math.pi * 220 * i / rate) + random.randint(-300, 300)
        right = 9000 * math.sin(2 * math.pi * 330 * i / rate)
        frames += struct.pack("<hh", int(left), int(right))
    w.writeframes(bytes(frames))
PY

# Sample data of a WAVE file, header left out: the two writers may differ in their chunks.
samples() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
i = 12
while i + 8 <= len(data):
    size = int.from_bytes(data[i + 4:i + 8], "little")
    if data[i:i + 4] == b"data":
        sys.stdout.buffer.write(data[i + 8:i + 8 + size])
        break
    i += 8 + size + (size & 1)
PY
}

# Each case: normalised settings, by parameter ID for the renderer and by LV2 symbol for lv2-render.
cases=(
  ""
  "Thresh=0.375"
  "Mode=1 Thresh=0.1 Mix=0.5"
  "Link=0 Attack=0 Release=1 SC_20High=0.4 SC_20Low=0.7 Input=0.7 MakeUp=0.3"
)
for case in "${cases[@]}"; do
  render_args=(); lv2_args=(); host_args=()
  for setting in $case; do
    symbol="${setting%%=*}"; value="${setting#*=}"
    render_args+=(--set-normalised "${symbol//_20/ }=$value")
    lv2_args+=(--set "$symbol=$value")
    host_args+=(--param "${symbol//_20/ }=$value")
  done
  "$renderer" --quiet --precision float "${render_args[@]}" "$scratch/input.wav" "$scratch/render.wav"
  "$lv2render" "${lv2_args[@]}" --compensate "$uri" "$scratch/input.wav" "$scratch/lv2.wav" 2> "$scratch/lv2.log"
  "$validator" render "$lv2parent/Ferrovox.lv2" --in "$scratch/input.wav" --out "$scratch/hosted-lv2.wav" "${host_args[@]}"
  "$validator" render "$vst3bundle" --in "$scratch/input.wav" --out "$scratch/hosted-vst3.wav" "${host_args[@]}"
  "$validator" render "$clapfile" --in "$scratch/input.wav" --out "$scratch/hosted-clap.wav" "${host_args[@]}"
  "$renderer" --quiet --precision double "${render_args[@]}" "$scratch/input.wav" "$scratch/render-double.wav"
  for format in vst3 clap; do
    "$validator" render "$(if [ $format = vst3 ]; then echo "$vst3bundle"; else echo "$clapfile"; fi)" --precision double \
      --in "$scratch/input.wav" --out "$scratch/hosted-$format-double.wav" "${host_args[@]}"
  done
  for output in lv2 hosted-lv2 hosted-vst3 hosted-clap; do
    if ! cmp -s <(samples "$scratch/render.wav") <(samples "$scratch/$output.wav"); then
      echo "FAIL: $output differs from ferrovox-render (float) for settings '${case:-defaults}'"
      exit 1
    fi
  done
  for output in hosted-vst3-double hosted-clap-double; do
    if ! cmp -s <(samples "$scratch/render-double.wav") <(samples "$scratch/$output.wav"); then
      echo "FAIL: $output differs from ferrovox-render (double) for settings '${case:-defaults}'"
      exit 1
    fi
  done
  echo "identical in all five (float) and all three (double): ${case:-defaults}"
done
