#include "preview/RtspDemuxer.h"
#include "preview/StreamRules.h"
#include "preview/WifiStream.h"

#include <gtest/gtest.h>

#include <climits>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

using namespace preview;

TEST(StreamRules, FrameRate)
{
    struct Case {
        AVRational tb, avg, real;
        int32_t fps;
    } cases[] = {
        {{1, 90000}, {30, 1}, {60, 1}, 30},
        {{1, 90000}, {30000, 1001}, {0, 1}, 29},
        {{1, 90000}, {0, 0}, {25, 1}, 25},
        {{1, 25}, {0, 1}, {0, 0}, 25},
        {{0, 0}, {0, 0}, {0, 0}, 0},     // zero time base, no rates: unknown, not a division by zero
        {{1, 0}, {0, 1}, {1, 0}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(streamFrameRate(c.tb, c.avg, c.real), c.fps) << c.tb.num << "/" << c.tb.den;
}

TEST(StreamRules, SupportedVideo)
{
    struct Case {
        AVCodecID codec;
        int w, h, fps;
        bool ok;
    } cases[] = {
        {AV_CODEC_ID_H264, 1920, 1080, 60, true},  {AV_CODEC_ID_H264, 1921, 1080, 60, false},
        {AV_CODEC_ID_HEVC, 3840, 2160, 30, true},  {AV_CODEC_ID_HEVC, 3840, 2160, 40, false},
        {AV_CODEC_ID_H264, 3839, 2159, 40, true},  {AV_CODEC_ID_H264, 640, 480, 66, false},
        {AV_CODEC_ID_H264, 4096, 2160, 25, false}, {AV_CODEC_ID_MJPEG, 640, 480, 30, false},
        {AV_CODEC_ID_H264, 1280, 720, INT32_MIN, true}, {AV_CODEC_ID_H264, 1280, 720, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSupportedVideo(c.codec, c.w, c.h, c.fps), c.ok) << c.w << "x" << c.h << "@" << c.fps;
    EXPECT_TRUE(isSupportedAudio(AV_CODEC_ID_AAC));
    EXPECT_FALSE(isSupportedAudio(AV_CODEC_ID_MP3));
}

TEST(StreamRules, StreamChoiceTakesTheLastOfItsKind)
{
    EXPECT_EQ(lastStreamOfType({AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}, AVMEDIA_TYPE_VIDEO), 0);
    EXPECT_EQ(lastStreamOfType({AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}, AVMEDIA_TYPE_AUDIO), 1);
    EXPECT_EQ(lastStreamOfType({AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_VIDEO}, AVMEDIA_TYPE_VIDEO), 1);
    EXPECT_EQ(lastStreamOfType({AVMEDIA_TYPE_VIDEO}, AVMEDIA_TYPE_AUDIO), -1); // no sound: none, not stream 0
    EXPECT_EQ(lastStreamOfType({}, AVMEDIA_TYPE_VIDEO), -1);
}

TEST(StreamRules, TimeConversions)
{
    EXPECT_EQ(ticksToMicroseconds(3003, {1, 90000}), 33366);
    EXPECT_EQ(ticksToMicroseconds(3003, {1, 0}), INT64_MIN);
    EXPECT_EQ(ticksToMicroseconds(AV_NOPTS_VALUE, {1, 90000}), INT64_MIN);
    EXPECT_EQ(int64_t(ticksToSeconds(480000, {1, 48000})), 10);
    EXPECT_EQ(int64_t(ticksToSeconds(479999, {1, 48000})), 9);
    EXPECT_EQ(ticksToSeconds(480000, {0, 0}), 0.0);
}

TEST(StreamRules, KeyFrameGate)
{
    struct Case {
        std::vector<int> flags;
        std::vector<bool> passed;
    } cases[] = {
        {{0, 0, AV_PKT_FLAG_KEY, 0}, {false, false, true, true}},
        {{AV_PKT_FLAG_KEY | AV_PKT_FLAG_DISCARD, 0, AV_PKT_FLAG_KEY}, {false, false, true}}, // exactly the key flag
        {{AV_PKT_FLAG_KEY, AV_PKT_FLAG_CORRUPT}, {true, true}},
    };
    for (const auto& c : cases) {
        KeyFrameGate gate;
        for (size_t i = 0; i < c.flags.size(); ++i)
            EXPECT_EQ(gate.pass(c.flags[i]), c.passed[i]) << i;
        gate.reset(); // a new start waits for a key frame again
        EXPECT_FALSE(gate.pass(0));
    }
    EXPECT_EQ(wifiStreamPath("192.168.1.5"), "rtsp://192.168.1.5/video1.sdp");
}

// A key frame sent as slices, one packet each: a stream joined after its first slice waits for
// the next key frame's first slice, so that no picture starts with a hole.
TEST(StreamRules, KeyFrameGateOpensAtAPicturesFirstSlice)
{
    using Bytes = std::vector<uint8_t>;
    // H.264: parameter sets and the first IDR slice (first_mb_in_slice 0: the bit 1), a later
    // IDR slice (first_mb_in_slice 68: 0000001000101), and a P slice that starts its picture.
    const Bytes first = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xce, 0, 0, 0, 1, 0x65, 0x88, 0x84};
    const Bytes later = {0, 0, 0, 1, 0x65, 0x02, 0x2a, 0x84};
    const Bytes delta = {0, 0, 0, 1, 0x41, 0x9a, 0x02};
    // HEVC: an IDR segment (type 19) with and without first_slice_segment_in_pic_flag.
    const Bytes hevcFirst = {0, 0, 1, 0x26, 0x01, 0xaf, 0x08};
    const Bytes hevcLater = {0, 0, 1, 0x26, 0x01, 0x2f, 0x08};
    EXPECT_TRUE(startsPicture(first.data(), int(first.size()), false));
    EXPECT_FALSE(startsPicture(later.data(), int(later.size()), false));
    EXPECT_TRUE(startsPicture(hevcFirst.data(), int(hevcFirst.size()), true));
    EXPECT_FALSE(startsPicture(hevcLater.data(), int(hevcLater.size()), true));
    const Bytes parameters = {0, 0, 0, 1, 0x67, 0x42};
    EXPECT_TRUE(startsPicture(parameters.data(), int(parameters.size()), false)) << "nothing to judge";

    KeyFrameGate gate;
    EXPECT_FALSE(gate.pass(AV_PKT_FLAG_KEY, later.data(), int(later.size())));
    EXPECT_FALSE(gate.pass(0, delta.data(), int(delta.size())));
    EXPECT_TRUE(gate.pass(AV_PKT_FLAG_KEY, first.data(), int(first.size())));
    EXPECT_TRUE(gate.pass(AV_PKT_FLAG_KEY, later.data(), int(later.size())));
    EXPECT_TRUE(gate.pass(0, delta.data(), int(delta.size())));
}

// A picture the decoder knows broken is never handed on, and neither is anything after it until
// a clean key picture: the packet gate closes again and waits for the next whole key frame.
TEST(StreamRules, KeyFrameGateDropsBrokenPicturesUntilACleanKeyFrame)
{
    struct Picture {
        bool key, broken, handedOn;
    };
    const std::vector<Picture> stream = {
        {false, false, false}, // out of the decoder before any key picture
        {true, false, true},   {false, false, true},
        {false, true, false},  // decoded with errors
        {false, false, false}, // predicted from the broken one
        {true, true, false},   // a key picture that is broken itself opens nothing
        {true, false, true},   {false, false, true},
    };
    KeyFrameGate gate;
    ASSERT_TRUE(gate.pass(AV_PKT_FLAG_KEY));
    for (size_t i = 0; i < stream.size(); ++i) {
        EXPECT_EQ(gate.admit(stream[i].key, stream[i].broken), stream[i].handedOn) << i;
        if (stream[i].broken) {
            EXPECT_FALSE(gate.isOpen()) << i;
            EXPECT_FALSE(gate.pass(0)) << "no delta packet reaches the decoder after a broken picture";
            EXPECT_TRUE(gate.pass(AV_PKT_FLAG_KEY)) << "the next key frame does";
        }
    }
    gate.reset(); // a new start waits for a clean key picture again
    EXPECT_FALSE(gate.admit(false, false));
}
