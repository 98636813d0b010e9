// The packed comparisons, histograms, colours' greys and counts of pixels standing out against
// one-pixel-at-a-time loops, on lengths around the 16- and 32-pixel blocks, with bits already set
// in the row, by the widest path the processor has and by the 16-pixel path.
#include "image/byte_kernels.h"
#include "image/wide_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace common;

namespace {

std::vector<uint8_t> random_bytes(size_t n, std::mt19937& rng, int spread)
{
    std::vector<uint8_t> v(n);
    const int base = int(rng() % 256);
    for (auto& b : v)
        b = uint8_t(std::min(255, std::max(0, base + int(rng() % unsigned(2 * spread + 1)) - spread)));
    return v;
}

// Runs a check with the widest path and again with the 16-pixel one, and restores the default.
template <class Check> void on_both_paths(Check check)
{
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "widest path" : "16-pixel path");
        use_wide_paths(wide);
        check();
    }
    use_wide_paths(true);
}

TEST(ByteKernels, PackedComparisonsMatchPixelLoops)
{
    on_both_paths([] {
        std::mt19937 rng(5);
        for (int n : {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 95, 96, 97, 100, 257}) {
            for (int spread : {0, 3, 128}) {
                const auto grey = random_bytes(size_t(n), rng, spread);
                const auto each = random_bytes(size_t(n), rng, spread);
                const auto quads = random_bytes(size_t(n + 3) / 4, rng, spread);
                const size_t bytes = size_t(n + 7) / 8 + 1;
                const auto before = random_bytes(bytes, rng, 128);
                for (int limit : {0, 1, int(grey.empty() ? 0 : grey[0]), 128, 255}) {
                    auto fast = before, slow = before;
                    or_bits_below(grey.data(), n, uint8_t(limit), fast.data());
                    for (int x = 0; x < n; ++x)
                        if (grey[size_t(x)] < limit)
                            slow[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
                    ASSERT_EQ(fast, slow) << "one limit " << limit << " n " << n;
                    // Stored, the row's bytes hold these pixels only; the byte after them is untouched.
                    auto stored = before;
                    store_bits_below(grey.data(), n, uint8_t(limit), stored.data());
                    auto expected = before;
                    std::fill(expected.begin(), expected.begin() + (n + 7) / 8, 0);
                    for (int x = 0; x < n; ++x)
                        if (grey[size_t(x)] < limit)
                            expected[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
                    ASSERT_EQ(stored, expected) << "stored, one limit " << limit << " n " << n;
                }
                auto fast = before, slow = before;
                or_bits_below_each(grey.data(), n, each.data(), fast.data());
                for (int x = 0; x < n; ++x)
                    if (grey[size_t(x)] < each[size_t(x)])
                        slow[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
                ASSERT_EQ(fast, slow) << "limit per pixel, n " << n;
                fast = slow = before;
                or_bits_below_quads(grey.data(), n, quads.data(), fast.data());
                for (int x = 0; x < n; ++x)
                    if (grey[size_t(x)] < quads[size_t(x >> 2)])
                        slow[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
                ASSERT_EQ(fast, slow) << "limit per four pixels, n " << n;
            }
        }
    });
}

TEST(ByteKernels, GreysOfColoursAsThePixelByPixelWeights)
{
    on_both_paths([] {
        std::mt19937 rng(11);
        for (int n : {0, 1, 5, 15, 16, 17, 31, 32, 33, 64, 65, 257}) {
            for (int step : {3, 4}) {
                for (bool bgr : {false, true}) {
                    auto px = random_bytes(size_t(n) * size_t(step), rng, 128);
                    // The brightest and darkest colours and the roundings' edges among them.
                    for (size_t i = 0; i + 2 < px.size() && i < 6 * size_t(step); i += size_t(step))
                        px[i] = px[i + 1] = px[i + 2] = uint8_t(i % 2 ? 255 : 0);
                    std::vector<uint8_t> fast(size_t(n) + 1, 7), slow(size_t(n) + 1, 7);
                    greys_of_colours(px.data(), n, step, bgr, fast.data());
                    for (int x = 0; x < n; ++x) {
                        const uint8_t* p = px.data() + size_t(x) * size_t(step);
                        const int r = p[bgr ? 2 : 0], g = p[1], b = p[bgr ? 0 : 2];
                        slow[size_t(x)] = uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000);
                    }
                    ASSERT_EQ(fast, slow) << "n " << n << " step " << step << " bgr " << bgr;
                }
            }
        }
        // Every level of one channel with the others fixed: each rounding of the weighted sum.
        for (int other : {0, 128, 255}) {
            std::vector<uint8_t> px;
            for (int v = 0; v < 256; ++v)
                for (int c = 0; c < 3; ++c)
                    for (int k = 0; k < 3; ++k)
                        px.push_back(uint8_t(k == c ? v : other));
            std::vector<uint8_t> grey(px.size() / 3);
            greys_of_colours(px.data(), int(grey.size()), 3, false, grey.data());
            for (size_t i = 0; i < grey.size(); ++i) {
                const uint8_t* p = px.data() + 3 * i;
                ASSERT_EQ(grey[i], uint8_t((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000)) << i;
            }
        }
    });
}

TEST(ByteKernels, StandingOutCountedAsPixelByPixel)
{
    std::mt19937 rng(17);
    // Levels on either side of the 32 levels a pixel must stand out by, and the ends of the scale.
    const std::vector<int> levels = {0, 1, 31, 32, 33, 64, 100, 131, 132, 133, 223, 224, 225, 254, 255};
    for (int n : {0, 1, 2, 3, 4, 16, 17, 18, 19, 33, 34, 35, 100}) {
        for (int by : {1, 32, 255}) {
            for (int round = 0; round < 20; ++round) {
                const size_t length = size_t(n);
                std::vector<uint8_t> up(length), row(length), down(length);
                for (auto* v : {&up, &row, &down})
                    for (auto& b : *v)
                        b = uint8_t(levels[rng() % levels.size()]);
                int64_t slow = 0;
                for (int x = 1; x + 1 < n; ++x) {
                    const int v = row[size_t(x)];
                    const int lo = std::min({int(up[size_t(x)]), int(down[size_t(x)]), int(row[size_t(x) - 1]),
                                             int(row[size_t(x) + 1])});
                    const int hi = std::max({int(up[size_t(x)]), int(down[size_t(x)]), int(row[size_t(x) - 1]),
                                             int(row[size_t(x) + 1])});
                    slow += v + by <= lo || v >= hi + by;
                }
                ASSERT_EQ(count_standing_out(up.data(), row.data(), down.data(), n, by), slow)
                    << "n " << n << " by " << by << " round " << round;
            }
        }
    }
}

TEST(ByteKernels, HistogramsMatchCounting)
{
    std::mt19937 rng(7);
    for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(1000), size_t(4097)}) {
        for (int spread : {0, 2, 128, -1}) {
            // spread -1: paper of one grey with specks and strokes of ink at random, so that
            // runs of one value begin and end anywhere.
            auto bytes = random_bytes(n, rng, std::max(0, spread));
            if (spread < 0)
                for (size_t i = 0; i < n; i += 1 + rng() % 40)
                    for (size_t k = i, end = std::min(n, i + 1 + rng() % 20); k < end; ++k)
                        bytes[k] = uint8_t(rng() % 256);
            uint32_t fast32[256] = {}, slow32[256] = {};
            uint64_t fast64[256] = {};
            fast32[3] = slow32[3] = 5; // counts are added to what is there
            add_byte_histogram(bytes.data(), n, fast32);
            add_byte_histogram(bytes.data(), n, fast64);
            for (uint8_t b : bytes)
                ++slow32[b];
            for (int v = 0; v < 256; ++v) {
                ASSERT_EQ(fast32[v], slow32[v]) << v << " n " << n;
                ASSERT_EQ(fast64[v] + (v == 3 ? 5 : 0), slow32[v]) << v << " n " << n;
            }
        }
    }
}

} // namespace

// Otsu's level: the dark class ends at the level that parts the histogram best; a histogram of
// one level (or none) parts nothing.
TEST(OtsuLevel, TheBestPartingAndNoneForOneLevel)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, uint32_t>> counts; // level, pixels
        int level;
        bool separable;
    };
    const std::vector<Case> cases {
        { "no pixel", {}, 0, false },
        { "one level", { { 100, 500 } }, 0, false },
        { "ink and paper", { { 40, 300 }, { 200, 700 } }, 40, true },
        { "ink, a grey halo and paper", { { 20, 100 }, { 60, 100 }, { 230, 800 } }, 60, true },
        { "the first of equal partings", { { 0, 1 }, { 255, 1 } }, 0, true },
    };
    for (const Case& c : cases) {
        uint32_t histogram[256] = {};
        for (const auto& [level, n] : c.counts)
            histogram[level] = n;
        bool separable = !c.separable;
        EXPECT_EQ(otsu_level(histogram, &separable), c.level) << c.what;
        EXPECT_EQ(separable, c.separable) << c.what;
    }
}
