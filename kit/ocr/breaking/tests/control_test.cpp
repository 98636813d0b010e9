// The control record of a shape-library block: parameter lists, the matchers' strategies, and
// records read back from a shape dictionary file.
#include "al_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace al;

namespace {

struct Bytes {
    std::vector<uint8_t> data;
    size_t at = 0;
    static int read(void* f, void* buffer, int n)
    {
        auto* b = static_cast<Bytes*>(f);
        const int k = int(std::min<size_t>(size_t(n), b->data.size() - b->at));
        if (k > 0)
            std::memcpy(buffer, b->data.data() + b->at, size_t(k));
        b->at += size_t(k);
        return k;
    }
    static int write(void* f, const void* buffer, int n)
    {
        auto* b = static_cast<Bytes*>(f);
        const auto* p = static_cast<const uint8_t*>(buffer);
        b->data.insert(b->data.end(), p, p + n);
        return n;
    }
};

stt_aldata block_with(const stt_ctl& c)
{
    stt_aldata d;
    EXPECT_EQ(alctinit(nullptr, &d, &c), 0);
    return d;
}

} // namespace

TEST(ControlRecord, DefaultRecordAndParameterLists)
{
    stt_ctl c{};
    ASSERT_EQ(alctlget(nullptr, &c), 0);
    EXPECT_EQ(c.version, 26102);
    EXPECT_EQ(c.tp_type, 1);
    EXPECT_EQ(c.tp_shifts, 9);
    EXPECT_EQ(c.param20, 2);
    EXPECT_EQ(c.capacity2, 2000);
    EXPECT_NE(c.stamp, 0u);

    struct Case {
        std::vector<uint16_t> pairs;
        int result;
        uint16_t stt_ctl::*field;
        uint16_t value;
    };
    const std::vector<Case> cases{
        {{9, 0, 0, 0}, -1, &stt_ctl::sgy_level, 1},       // level must be 1 to 3
        {{15, 7, 0, 0}, -1, &stt_ctl::sgy_shifts, 9},     // 7 is no shift count
        {{15, 5, 0, 0}, 0, &stt_ctl::sgy_shifts, 5},
        {{3, 1234, 0, 0}, 0, &stt_ctl::version, 26102},   // parameter 3 is ignored
        {{21, 9, 13, 2, 0, 0}, 0, &stt_ctl::sgy_type, 2}, // ids above 20 are skipped
        {{13, 1, 9, 4, 0, 0}, -1, &stt_ctl::sgy_type, 1}, // fields before the bad value kept
    };
    for (const Case& k : cases) {
        stt_ctl r{};
        EXPECT_EQ(alctlget_with(nullptr, &r, k.pairs.data(), int(k.pairs.size() / 2)), k.result);
        EXPECT_EQ(r.*k.field, k.value);
    }
}

TEST(ControlRecord, StrategiesOfTheTwoMatchers)
{
    stt_ctl c{};
    alctlget(nullptr, &c);
    stt_aldata d = block_with(c);
    struct Case {
        bool segmenting;
        int h, w;
        int level, mode, shifts;
    };
    const std::vector<Case> cases{
        {false, 30, 30, 2, 1, 9}, {true, 30, 30, 2, 1, 9},  {false, 20, 30, 1, 1, 9},
        {false, 16, 12, 1, 4, 9}, {false, 40, 27, 1, 1, 9}, {false, 17, 8, 1, 4, 3},
        {false, 17, 9, 1, 4, 9},  {true, 15, 30, 1, 1, 3},
    };
    for (const Case& k : cases) {
        stt_sgy s;
        ASSERT_EQ(k.segmenting ? tpctlsgy(nullptr, &d, k.h, k.w, &s) : alctlsgy(nullptr, &d, k.h, k.w, &s), 0);
        EXPECT_EQ(s.level, k.level) << k.h << "x" << k.w;
        EXPECT_EQ(s.mode, k.mode) << k.h << "x" << k.w;
        EXPECT_EQ(s.shifts, k.shifts) << k.h << "x" << k.w;
    }
    alctlock(&d)->sgy_type = 5;
    stt_sgy s;
    EXPECT_EQ(alctlsgy(nullptr, &d, 30, 30, &s), -1);
    stt_aldata none;
    EXPECT_EQ(alctlsgy(nullptr, &none, 30, 30, &s), -1);
}

TEST(ControlRecord, RecordsReadFromAFile)
{
    stt_ctl c{};
    alctlget(nullptr, &c);
    auto saved = [&](auto change) {
        stt_ctl r = c;
        change(r);
        stt_aldata d = block_with(r);
        Bytes file;
        EXPECT_EQ(alctsave(nullptr, Bytes::write, &file, &d), 0);
        return file;
    };
    struct Case {
        const char* what;
        Bytes file;
        int result;
    };
    const std::vector<Case> cases{
        {"the same record", saved([](stt_ctl&) {}), 0},
        {"a larger capacity", saved([](stt_ctl& r) { r.capacity2 = 2500; }), -1},
        {"another library kind", saved([](stt_ctl& r) { r.library_kind = 1; }), -1},
        {"a shift count the matchers lack", saved([](stt_ctl& r) { r.sgy_shifts = 200; }), -1},
        {"an unknown strategy type", saved([](stt_ctl& r) { r.sgy_type = 9; }), -1},
        {"a byte count past the slot", Bytes{{0xFF, 0xFF, 0, 0, 1, 2, 3}}, -1},
        {"a short byte count", Bytes{{4, 0, 0, 0, 1, 2, 3, 4}}, -1},
        {"a truncated record", Bytes{{44, 0, 0, 0, 1, 2, 3}}, -1},
        {"nothing", Bytes{}, -1},
    };
    for (Case k : cases) {
        stt_ctl mine = c;
        mine.param8 = 33; // marks the block's own record
        stt_aldata d = block_with(mine);
        EXPECT_EQ(alctload(nullptr, Bytes::read, &k.file, &d), k.result) << k.what;
        if (k.result < 0)
            EXPECT_EQ(std::memcmp(alctlock(&d), &mine, sizeof mine), 0) << k.what << ": the block's record changed";
        else
            EXPECT_EQ(alctlock(&d)->param8, 70) << k.what;
    }
    stt_aldata empty;
    Bytes file = saved([](stt_ctl&) {});
    EXPECT_EQ(alctload(nullptr, Bytes::read, &file, &empty), -1);
}
