// Rules of the camera stream that do not need an open stream: the frame rate read from a
// stream's fields, the sizes and rates the decoders accept, time conversions.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

namespace preview {

// Whole frames per second from the average rate, else the real base rate, else one frame per
// time-base tick. A stream with none of them (and a zero time base) gives 0: unknown.
int32_t streamFrameRate(AVRational timeBase, AVRational avgFrameRate, AVRational realFrameRate);

// H.264 or HEVC, at most 3840 x 2160, at most 65 frames per second; 1920 x 1080 at most from
// 56 fps; below 3840 x 2160 from 36 fps.
bool isSupportedVideo(AVCodecID codec, int width, int height, int32_t fps);
bool isSupportedAudio(AVCodecID codec);

// time-base ticks to seconds; a zero or invalid time base gives 0.
double ticksToSeconds(int64_t ticks, AVRational timeBase);
// time-base ticks to microseconds, truncated; kNoTime-like INT64_MIN for no time stamp.
int64_t ticksToMicroseconds(int64_t ticks, AVRational timeBase);

} // namespace preview
