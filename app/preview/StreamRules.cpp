#include "preview/StreamRules.h"

#include <climits>
#include <cmath>

extern "C" {
#include <libavutil/avutil.h>
}

namespace preview {

int32_t streamFrameRate(AVRational tb, AVRational avg, AVRational real)
{
    double rate;
    if (avg.num && avg.den)
        rate = double(avg.num) / avg.den;
    else if (real.num && real.den)
        rate = double(real.num) / real.den;
    else if (tb.num && tb.den)
        rate = double(tb.den) / tb.num; // one frame per tick
    else
        return 0;
    if (!std::isfinite(rate) || rate >= 2147483648.0 || rate <= -2147483649.0)
        return INT32_MIN;
    return int32_t(rate);
}

bool isSupportedVideo(AVCodecID codec, int w, int h, int32_t fps)
{
    if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC)
        return false;
    if (fps > 65)
        return false;
    if (w > 3840 || h > 2160)
        return false;
    if (fps >= 56 && (w > 1920 || h > 1080))
        return false;
    if (fps >= 36 && fps <= 55 && (w >= 3840 || h >= 2160))
        return false;
    return true;
}

bool isSupportedAudio(AVCodecID codec) { return codec == AV_CODEC_ID_AAC; }

double ticksToSeconds(int64_t ticks, AVRational tb)
{
    if (!tb.den || ticks == AV_NOPTS_VALUE)
        return 0;
    return double(tb.num) * double(ticks) / double(tb.den);
}

int64_t ticksToMicroseconds(int64_t ticks, AVRational tb)
{
    if (!tb.den || ticks == AV_NOPTS_VALUE)
        return INT64_MIN;
    return int64_t(double(ticks) * double(tb.num) / double(tb.den) * 1000000.0);
}

} // namespace preview
