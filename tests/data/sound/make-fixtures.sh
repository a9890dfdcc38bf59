#!/bin/sh
# Remakes the VOC fixtures of the sound tests with sox: a source WAV, the
# VOC sox writes from it (8-bit: a type 1 block, 16-bit: a type 9 block) and
# sox's own decoding of that VOC back to WAV.
set -e
cd "$(dirname "$0")"
sox -n -r 11025 -b 8 -c 1 src8.wav synth 0.1 sine 300-2500 vol 0.9
sox src8.wav -t voc voice8.voc
sox voice8.voc dec8.wav
sox -n -r 44100 -b 16 -c 1 src16.wav synth 0.1 sine 200-5000 vol 0.8
sox src16.wav -t voc voice16.voc
sox voice16.voc dec16.wav
rm -f src8.wav src16.wav
