#!/bin/sh
# Makes resources/sounds/Capture.wav, the short shutter sound played after a capture: a burst of
# pink noise fading out within 0.12 s, 48 kHz stereo 16-bit.
set -e
cd "$(dirname "$0")/.."
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "anoisesrc=d=0.12:c=pink:a=0.5:seed=7,afade=t=out:st=0.005:d=0.115" \
    -ar 48000 -ac 2 -c:a pcm_s16le -map_metadata -1 -fflags +bitexact -flags:a +bitexact resources/sounds/Capture.wav
