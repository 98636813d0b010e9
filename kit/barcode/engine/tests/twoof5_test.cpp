// The 2 of 5 decoders no type binds, on symbols made by zint, called directly.
#include "decoders.h"
#include "scan.h"
#include "synth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace qbc {
QBC_DECODER(d2of5_code);
QBC_DECODER(iata2of5_code);
QBC_DECODER(datalogic2of5_code);
int binomial_separate(const int* widths, int n, int bins);
} // namespace qbc

namespace {

TEST(TwoOfFive, BinomialSeparateFindsTheGap)
{
    const int w[] = {2, 2, 3, 2, 6, 7, 2, 6};
    const int t = qbc::binomial_separate(w, 8, 5);
    EXPECT_GT(t, 3);
    EXPECT_LT(t, 6);
    const int flat[] = {4, 4, 4};
    EXPECT_EQ(qbc::binomial_separate(flat, 3, 5), -1);
}

TEST(TwoOfFive, UnboundVariantsReadZintSymbols)
{
    if (std::system("command -v zint >/dev/null") != 0)
        GTEST_SKIP() << "zint missing";
    const auto dir = std::filesystem::temp_directory_path() / ("qbc_2of5_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* zint;
        const char* data;
        find_ha_decoder decoder;
        int checksum;
        const char* expected;
    };
    const Case cases[] = {
        {"C25IND", "1234567", qbc::d2of5_code, 0, "1234567"},
        {"C25IND --vers=1", "1234567", qbc::d2of5_code, 1, "1234567"}, // with its check digit, stripped
        {"C25IATA", "90210", qbc::iata2of5_code, 0, "90210"},
        {"C25LOGIC", "24680135", qbc::datalogic2of5_code, 0, "24680135"},
    };
    for (const Case& c : cases)
        for (int scale : {1, 2}) { // 2 and 4 pixels a module
            const std::string bmp = (dir / "s.bmp").string();
            const std::string cmd = std::string("zint -b ") + c.zint + " --scale=" + std::to_string(scale) + " -d '" +
                                    c.data + "' -o '" + bmp + "' >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            synth::Gray g;
            ASSERT_TRUE(synth::read_bmp(bmp, g));
            const synth::Bits page = synth::threshold(synth::pad(g, 20));
            const qbc::BitView view{page.bits.data(), page.width, page.height, page.stride};
            std::vector<find_ha_bar> bars;
            std::vector<uint8_t> scratch;
            qbc::line_bars(view, {0, double(page.height / 2), 1, 0, 0, 1, page.width}, bars, scratch);
            find_ha_type_slot slot;
            slot.checksum = slot.checksum_strip = c.checksum;
            char text[qbc::kDecoderTextSize + 1];
            int length = 0, angle = -1;
            const int r = c.decoder(bars.data(), int(bars.size()), text, &length, nullptr, 0, &angle, &slot);
            ASSERT_GT(r, 0) << c.zint << " scale " << scale << " bars " << bars.size();
            EXPECT_EQ(std::string(text, size_t(length)), c.expected) << c.zint;
            EXPECT_EQ(angle, 0);
            // the other decoders refuse the symbol
            for (find_ha_decoder other : {qbc::d2of5_code, qbc::iata2of5_code, qbc::datalogic2of5_code})
                if (other != c.decoder) {
                    find_ha_type_slot s2;
                    EXPECT_LT(other(bars.data(), int(bars.size()), text, &length, nullptr, 0, &angle, &s2), 0)
                        << c.zint;
                }
        }
    std::filesystem::remove_all(dir);
}

} // namespace
