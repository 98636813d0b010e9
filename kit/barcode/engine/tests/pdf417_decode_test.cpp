// PDF417 error correction over GF(929), the compaction state machine and its base conversions.
#include "gf.h"
#include "pdf417.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qbc;

// A valid codeword array: length descriptor, random data, check codewords.
std::vector<int32_t> make_codewords(int n, int level, std::mt19937& rng)
{
    const int D = 1 << (level + 1);
    std::vector<int> data(size_t(n - D));
    for (int& d : data)
        d = int(rng() % 929);
    data[0] = n - D;
    const auto ec = rs929_encode(data, D);
    std::vector<int32_t> cw(data.begin(), data.end());
    cw.insert(cw.end(), ec.begin(), ec.end());
    return cw;
}

// Damages `errors` cells with a wrong value and erases `erasures` others, at random places.
std::vector<int32_t> damage(std::vector<int32_t> cw, int errors, int erasures, std::mt19937& rng)
{
    std::vector<size_t> at(cw.size());
    for (size_t i = 0; i < at.size(); ++i)
        at[i] = i;
    std::shuffle(at.begin(), at.end(), rng);
    for (int k = 0; k < errors; ++k)
        cw[at[size_t(k)]] = (cw[at[size_t(k)]] + 1 + int(rng() % 928)) % 929;
    for (int k = errors; k < errors + erasures; ++k)
        cw[at[size_t(k)]] = -1;
    return cw;
}

TEST(Pdf417Ecp, Tables)
{
    const int16_t *e = exp3_modulo(), *inv = inverse_modulo(), *lg = log3_modulo();
    EXPECT_EQ(e[0], 1);
    EXPECT_EQ(e[928], 1);
    EXPECT_EQ(lg[0], 929);
    EXPECT_EQ(inv[0], 0);
    for (int i = 1; i < 929; ++i) {
        EXPECT_EQ(e[lg[i]], i);
        EXPECT_EQ(i * inv[i] % 929, 1) << i;
    }
}

// The acceptance rules at level 2 (8 check codewords), where the margins are smallest.
TEST(Pdf417Ecp, AcceptanceAtLevelTwo)
{
    struct Case {
        int errors, erasures, relaxed, result;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {0, 6, 0, -1}, {0, 6, 1, -1}, {0, 5, 0, 0},  {0, 5, 1, 0},  {1, 4, 0, -1}, {1, 4, 1, 0},
        {3, 0, 0, 0}, {3, 0, 1, 0},  {4, 0, 0, -1}, {4, 0, 1, -1}, {2, 2, 0, -1}, {2, 2, 1, 0},  {0, 8, 1, -1},
        {1, 0, 0, 0}, {2, 1, 0, 0},  {0, 9, 1, -1},
    };
    std::mt19937 rng(2);
    for (const Case& c : cases)
        for (int trial = 0; trial < 6; ++trial) {
            const auto good = make_codewords(30, 2, rng);
            auto cw = damage(good, c.errors, c.erasures, rng);
            const auto before = cw;
            const int r = do_ecp(cw.data(), int(cw.size()), 2, c.relaxed);
            EXPECT_EQ(r, c.result) << c.errors << " errors, " << c.erasures << " erasures, relaxed " << c.relaxed;
            if (r == 0) {
                EXPECT_EQ(cw, good);
            } else if (c.erasures <= 6) {
                // refused: only the recorded erasures became 0
                for (size_t i = 0; i < cw.size(); ++i)
                    EXPECT_EQ(cw[i], before[i] < 0 ? 0 : before[i]);
            }
        }
}

TEST(Pdf417Ecp, FirstAndLastCodewordAndLevelZero)
{
    std::mt19937 rng(3);
    const auto good = make_codewords(20, 3, rng);
    for (size_t at : {size_t(0), good.size() - 1}) {
        auto cw = good;
        cw[at] = (cw[at] + 100) % 929;
        EXPECT_EQ(do_ecp(cw.data(), int(cw.size()), 3, 0), 0);
        EXPECT_EQ(cw, good);
    }
    // level 0 only detects
    const auto two = make_codewords(10, 0, rng);
    auto cw = two;
    EXPECT_EQ(do_ecp(cw.data(), 10, 0, 1), 0);
    cw[4] = -1;
    EXPECT_EQ(do_ecp(cw.data(), 10, 0, 1), -1);
    cw = two;
    cw[4] = (cw[4] + 1) % 929;
    EXPECT_EQ(do_ecp(cw.data(), 10, 0, 1), -1);
    // no more check codewords than cells, no array longer than the field's positions
    cw = two;
    EXPECT_EQ(do_ecp(cw.data(), 2, 0, 0), -1);
    std::vector<int32_t> big(929, 0);
    EXPECT_EQ(do_ecp(big.data(), 929, 3, 0), -1);
}

// Every level: corrected within the limits, refused beyond them, and the refusal of as many
// erasures as check codewords (any array whatsoever would pass as corrected).
TEST(Pdf417Ecp, InjectionAtEveryLevel)
{
    std::mt19937 rng(929);
    for (int level = 0; level <= 8; ++level) {
        const int D = 1 << (level + 1);
        const int n = std::min(928, D + 20 + level * 7);
        for (int trial = 0; trial < 4; ++trial) {
            const auto good = make_codewords(n, level, rng);
            // within: e + 2t <= D - 3, so also the strict rule holds
            const int budget = std::max(D - 3, 0);
            const int e = budget > 0 ? int(rng() % unsigned(budget + 1)) / (trial % 2 ? 1 : 2) : 0;
            const int t = e >= 1 && e >= D - 2 ? 0 : (budget - e) / 2;
            auto cw = damage(good, t, e >= D - 2 ? 0 : e, rng);
            const int r = do_ecp(cw.data(), n, level, 0);
            if (level == 0 && (t > 0 || e > 0)) {
                EXPECT_EQ(r, -1);
                continue;
            }
            EXPECT_EQ(r, 0) << "level " << level << " t " << t << " e " << e;
            EXPECT_EQ(cw, good) << "level " << level;

            // as many erasures as check codewords, or errors past the capacity: refused
            cw = damage(good, 0, D, rng);
            EXPECT_EQ(do_ecp(cw.data(), n, level, 1), -1) << "level " << level;
            cw = damage(good, D / 2 + 1, 0, rng);
            EXPECT_EQ(do_ecp(cw.data(), n, level, 1), -1) << "level " << level;
        }
    }
}

std::vector<uint32_t> fsm(const std::vector<int32_t>& cw)
{
    std::vector<uint32_t> out(kPdf417MaxChars);
    const int n = pdf417_fsm(cw.data(), cw.empty() ? 0 : cw[0], out.data());
    out.resize(size_t(n));
    return out;
}

std::vector<uint32_t> u32(const std::string& s)
{
    std::vector<uint32_t> v;
    for (char c : s)
        v.push_back(uint8_t(c));
    return v;
}

// Text codeword of two sub-mode codes.
constexpr int tc(int h, int l)
{
    return h * 30 + l;
}

TEST(Pdf417Fsm, CompactionModesLatchesAndShifts)
{
    struct Case {
        std::vector<int32_t> cws; // the length descriptor first
        std::vector<uint32_t> text;
    };
    const Case cases[] = {
        {{1}, {}},
        {{2, 31}, u32("BB")},
        {{2, 810}, u32("a")},
        {{3, 871, 1}, u32("<AB")},
        // lower, shift alpha for one character, back to lower; mixed latch and punctuation latch
        {{6, tc(27, 0), tc(27, 1), tc(2, 28), tc(1, 25), tc(0, 29)}, u32("aBc1;")},
        // mixed: latch lower (27), latch alpha (28), punctuation shift (29)
        {{4, tc(28, 10), tc(27, 0), tc(28, 2)}, u32("&a2")},
        {{3, tc(28, 10), tc(28, 2)}, u32("&C")},
        {{3, tc(28, 29), tc(15, 26)}, u32("\n ")},
        // shifts ignore latch codes: alpha shift 28, punctuation shift 29
        {{3, tc(27, 27), tc(28, 1)}, u32("b")},
        {{3, tc(29, 29), tc(0, 0)}, u32("AA")},
        {{8, 901, 65, 66, 67, 68, 69, 900}, u32("ABCDE")},
        {{7, 924, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 1}},
        {{8, 901, 0, 0, 0, 0, 1, 65}, {0, 0, 0, 0, 0, 1, 65}},
        {{4, 902, 1, 624}, u32("524")},
        {{5, 925, 26, 900, 1}, u32("AB")},
        {{5, tc(27, 0), 925, 3, 1}, u32("aAB")},
        {{6, 926, 1, 2, tc(0, 1), 1}, u32("ABAB")},
        {{6, 928, 1, 2, 900, 1}, u32("AB")},
        // reader initialisation flags the symbol; its data is read in the mode in force
        {{4, 921, 1, 900, 1}, u32("AB")}, // n = 4: the last data codeword is outside
        {{5, 921, 1, 900, 1}, u32("ABAB")},
        // byte shift: one byte, text resumes in the sub-mode it was in
        {{5, tc(27, 0), 913, 0xE9, tc(1, 2)}, {'a', 0xE9, 'b', 'c'}},
        // punctuation shift taken by the second character just before 913 is dropped
        {{5, tc(27, 29), 913, 0x41, tc(1, 2)}, {0x41, 'b', 'c'}},
        // a shifted-in codeword keeps its value
        {{3, 913, 800}, {800}},
        // numeric after text, then text again
        {{6, tc(0, 1), 902, 1, 624, 900}, u32("AB524")},
        {{2, 930}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fsm(c.cws), c.text) << "descriptor " << c.cws[0] << " first " << (c.cws.size() > 1 ? c.cws[1] : -1);
}

TEST(Pdf417Fsm, FullNumericGroupAndLongInput)
{
    // 44 digits "1" followed by the number: 15 codewords of 10^44 + value in base 900
    const std::string digits = "12345678901234567890123456789012345678901234";
    std::vector<uint16_t> dec;
    for (char ch : "1" + digits)
        dec.insert(dec.begin(), uint16_t(ch - '0')); // least significant first
    // decimal digits (most significant last) to limbs, limbs to base 900
    std::vector<uint16_t> msl(dec.begin(), dec.end());
    uint16_t limbs[16];
    const int nl = tobinary(msl.data(), int(msl.size()), 10, limbs, 16);
    ASSERT_GT(nl, 0);
    uint16_t b900[20];
    const int nd = frombinary(limbs, nl, b900, 20, 900);
    ASSERT_EQ(nd, 15);
    std::vector<int32_t> cw{17, 902};
    for (int k = nd; k-- > 0;)
        cw.push_back(b900[k]);
    EXPECT_EQ(fsm(cw), u32(digits));

    // The largest symbols stay within the buffer whatever their codewords.
    std::vector<int32_t> many(2700, 0);
    many[0] = 2700;
    EXPECT_EQ(fsm(many).size(), size_t(2 * 2699));
}

TEST(Pdf417Arithmetic, Conversions)
{
    const uint16_t d[] = {624, 1};
    uint16_t limbs[4] = {};
    EXPECT_EQ(tobinary(d, 2, 900, limbs, 4), 1);
    EXPECT_EQ(limbs[0], 1524);
    uint16_t dec[8];
    ASSERT_EQ(frombinary(limbs, 1, dec, 8, 10), 4);
    EXPECT_EQ(std::vector<uint16_t>(dec, dec + 4), (std::vector<uint16_t>{4, 2, 5, 1}));
    const uint16_t zero = 0;
    EXPECT_EQ(frombinary(&zero, 1, dec, 8, 10), 0);
    EXPECT_EQ(tobinary(d, 0, 900, limbs, 4), 0);
    // capacity not above the count: the output stays as it was
    limbs[0] = 77;
    EXPECT_EQ(tobinary(d, 2, 900, limbs, 1), 1);
    EXPECT_EQ(limbs[0], 77);

    uint32_t out[8];
    const int32_t ones[] = {0, 0, 0, 0, 1};
    ASSERT_EQ(bcmode_decode(ones, 5, 6, out, 0), 6);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 6), (std::vector<uint32_t>{0, 0, 0, 0, 0, 1}));
    // 256^6 - 1 in base 900
    int32_t top[5];
    uint64_t v = (uint64_t(1) << 48) - 1;
    for (int k = 4; k >= 0; --k, v /= 900)
        top[k] = int32_t(v % 900);
    ASSERT_EQ(bcmode_decode(top, 5, 6, out, 1), 6);
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(out[k], 255u);
    const int32_t abc[] = {65, 66, 67};
    ASSERT_EQ(bcmode_decode(abc, 3, 6, out, 2), 3);
    EXPECT_EQ(out[2], 65u);
    EXPECT_EQ(out[4], 67u);

    const uint16_t a[] = {9, 9}, one[] = {1};
    uint16_t sum[4];
    ASSERT_EQ(multiadd(10, a, 2, one, 1, sum, 4), 3);
    EXPECT_EQ(std::vector<uint16_t>(sum, sum + 3), (std::vector<uint16_t>{0, 0, 1}));
    ASSERT_EQ(multimultiply(10, a, 2, 12, sum, 4), 4); // 99 x 12 = 1188
    EXPECT_EQ(std::vector<uint16_t>(sum, sum + 4), (std::vector<uint16_t>{8, 8, 1, 1}));
    EXPECT_EQ(multimultiply(10, a, 2, 12, sum, 2), 2);
    EXPECT_EQ(multimultiply(10, a, 0, 12, sum, 4), 0);
}

} // namespace
