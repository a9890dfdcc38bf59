#!/bin/sh
# Remakes the two intro samples from text with espeak-ng and sox:
#   kvx-mag2.voc  "This is your brain."                       (first picture)
#   kvx-mag1.voc  "This is your brain ... after listening to KVX!" (second)
# 8-bit unsigned mono VOC at 11025 Hz. The build uses the committed samples;
# run this only to change them:  sh content/voice/make-voice.sh
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

VOICE="en-us+m3"   # a low, serious announcer
RATE=11025

say() {  # say OUT.wav SPEED PITCH TEXT
  espeak-ng -v "$VOICE" -s "$2" -p "$3" -w "$1" "$4"
}

# Fold to the sample format: mono, band-limited for 11 kHz, a touch of room,
# normalised just below full scale, then 8-bit unsigned.
tovoc() {  # tovoc IN.wav OUT.voc
  sox "$1" -r "$RATE" -c 1 "$tmp/mono.wav" highpass 120 lowpass 4500 reverb 20 50 40 gain -n -1
  sox "$tmp/mono.wav" -r "$RATE" -c 1 -b 8 -e unsigned-integer "$2" dither -s
}

say "$tmp/brain.wav" 135 38 "This is your brain."
say "$tmp/after.wav" 150 45 "after listening to K. V. X!"
sox -n -r 22050 -c 1 "$tmp/pause.wav" trim 0 0.7

sox "$tmp/brain.wav" -r 22050 -c 1 "$tmp/b.wav"
sox "$tmp/after.wav" -r 22050 -c 1 "$tmp/a.wav"
sox "$tmp/b.wav" "$tmp/pause.wav" "$tmp/a.wav" "$tmp/both.wav"

tovoc "$tmp/b.wav" kvx-mag2.voc
tovoc "$tmp/both.wav" kvx-mag1.voc
ls -l kvx-mag1.voc kvx-mag2.voc
