#include "preview/SessionVideoDecoder.h"

#include <gtest/gtest.h>

using namespace preview;

namespace {
std::vector<uint8_t> withStartCodes(std::initializer_list<std::vector<uint8_t>> sets)
{
    std::vector<uint8_t> out;
    for (const auto& s : sets) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}
std::vector<uint8_t> bytes(uint8_t first, size_t n)
{
    std::vector<uint8_t> v(n, 0x11);
    v[0] = first;
    return v;
}
} // namespace

TEST(SessionVideoDecoder, ParameterSetsOutOfStartCodes)
{
    const auto sps = bytes(0x67, 10), pps = bytes(0x68, 4);
    const auto vps = bytes(0x40, 6), hsps = bytes(0x42, 9), hpps = bytes(0x44, 5), hpps2 = bytes(0x44, 3);
    struct Case {
        const char* name;
        uint64_t kind;
        std::vector<uint8_t> extra;
        size_t vps, sps, pps, pps2;
    } cases[] = {
        {"h264", 0, withStartCodes({sps, pps}), 0, 10, 4, 0},
        {"hevc four sets", 1, withStartCodes({vps, hsps, hpps, hpps2}), 6, 9, 5, 3},
        {"hevc three sets", 1, withStartCodes({vps, hsps, hpps}), 6, 9, 5, 0},
        {"h264 wrong types", 0, withStartCodes({pps, sps}), 0, 0, 0, 0},
        {"kind 2", 2, withStartCodes({sps, pps}), 0, 0, 0, 0},
        {"three-byte start codes", 0, {0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3}, 0, 0, 0, 0},
        {"truncated", 0, {0, 0, 0, 1}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        JuxDecoderInfo info;
        getNALUInfoWithVideoFormat(c.kind, c.extra.data(), int32_t(c.extra.size()), info);
        EXPECT_EQ(info.vps.size(), c.vps) << c.name;
        EXPECT_EQ(info.sps.size(), c.sps) << c.name;
        EXPECT_EQ(info.f_pps.size(), c.pps) << c.name;
        EXPECT_EQ(info.r_pps.size(), c.pps2) << c.name;
    }
    JuxDecoderInfo info;
    const auto extra = withStartCodes({sps, pps});
    getNALUInfoWithVideoFormat(0, extra.data(), int32_t(extra.size()), info);
    EXPECT_EQ(info.sps, sps);
    EXPECT_EQ(info.f_pps, pps);
}

TEST(SessionVideoDecoder, NoSessionWithoutUsableParameterSets)
{
    JuxVideoDecoder decoder;
    int delivered = 0;
    decoder.setDelegate([&](FramePtr, bool) { ++delivered; });
    const uint8_t payload[] = {0, 0, 0, 2, 0x65, 0x88};
    JuxParseVideoDataInfo info;
    info.data = payload;
    info.dataSize = sizeof payload;
    info.codecKind = 2;
    decoder.startDecodeVideoData(&info);
    EXPECT_FALSE(decoder.hasSession());
    info.codecKind = 0; // no parameter sets at all
    decoder.startDecodeVideoData(&info);
    EXPECT_FALSE(decoder.hasSession());
    EXPECT_EQ(delivered, 0);
    decoder.stopDecoder();
    decoder.stopDecoder(); // harmless
}

#include "preview/WifiFormatChoice.h"

TEST(WifiFormatChoice, LastSizeThenStreamingSizeThenLastFormat)
{
    const std::vector<std::pair<int, int>> list = {{640, 360}, {1280, 720}, {1920, 1080}};
    struct Case {
        std::string saved;
        int streamW, streamH;
        int64_t stored, selected;
        bool send;
    } cases[] = {
        {"1280 x 720", 1920, 1080, 1, 1, true},
        {"3840 x 2160", 1920, 1080, 2, 2, true},
        {"3840 x 2160", 800, 600, 2, 5, false}, // nothing matches: last stored, index kept
        {"1280x720", 640, 360, 0, 0, true},     // the text must match exactly
    };
    for (const auto& c : cases) {
        const auto r = chooseWifiFormat(list, c.saved, c.streamW, c.streamH, 5);
        EXPECT_EQ(r.storedFormat, c.stored) << c.saved;
        EXPECT_EQ(r.selectedIndex, c.selected) << c.saved;
        EXPECT_EQ(r.sendResolution, c.send) << c.saved;
    }
    EXPECT_EQ(chooseWifiFormat(list, "1280 x 720", 0, 0, 5).logLine, "< Find last resolution setting 1280 x 720. >");
    EXPECT_EQ(chooseWifiFormat({}, "1280 x 720", 0, 0, 5).storedFormat, -1);
    EXPECT_EQ(resolutionText(1920, 1080), "1920 x 1080");
}
