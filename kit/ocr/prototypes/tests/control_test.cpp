// The control record of a library block: parameter lists, the matchers' strategies, and records
// read back from a shape dictionary file with their checks.
#include "al_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

using namespace altest;

namespace {

// The control record is the first entry of a block in the file: its size is in the directory's
// first entry, right after the file's head.
constexpr size_t HEAD = 12;

// A saved empty library whose stored control record went through `change`.
Stream saved_with(const std::function<void(stt_ctl&)>& change)
{
    Library s = library();
    stt_ctl* c = alctlock(s.get(), 0);
    change(*c);
    Stream f;
    EXPECT_EQ(save(s.get(), f), 0);
    return f;
}

} // namespace

TEST(ControlRecord, ParameterListsEndAtTheirFirstBadValue)
{
    struct Case {
        std::vector<std::array<uint16_t, 2>> pairs;
        int result;
        uint16_t stt_ctl::*field;
        uint16_t value;
    };
    const std::vector<Case> cases {
        { { { 21, 9 }, { 13, 2 }, { 0, 0 } }, 0, &stt_ctl::sgy_type, 2 },  // ids above 20 are skipped
        { { { 13, 1 }, { 9, 4 }, { 0, 0 } }, -1, &stt_ctl::sgy_type, 1 },  // fields before the bad value kept
        { { { 20, 3 }, { 0, 0 } }, -1, &stt_ctl::param20, 2 },
        { { { 17, 4 }, { 0, 0 } }, -1, &stt_ctl::tp_type, 1 },             // a list cannot set type 4
        { { { 12, 3 }, { 0, 0 }, { 12, 0 } }, 0, &stt_ctl::sgy_mode, 3 }, // id 0 ends the list
    };
    for (const Case& k : cases) {
        stt_ctl c;
        ASSERT_EQ(alctlget(nullptr, nullptr, 0, &c), 0);
        const auto* pairs = reinterpret_cast<const uint16_t(*)[2]>(k.pairs.data());
        EXPECT_EQ(al_ctl_apply(&c, pairs, int(k.pairs.size())), k.result);
        EXPECT_EQ(c.*k.field, k.value);
    }
    stt_parm list;
    ASSERT_EQ(alparctl(&list), 0);
    stt_ctl fromList, standard;
    alctlget(nullptr, nullptr, 0, &standard);
    alctlget(nullptr, nullptr, 0, &fromList);
    ASSERT_EQ(al_ctl_apply(&fromList, list.pairs, 8), 0);
    fromList.stamp = standard.stamp;
    EXPECT_EQ(std::memcmp(&fromList, &standard, sizeof standard), 0);
}

TEST(ControlRecord, StrategiesAndStamp)
{
    Library s = library();
    al_strategy st;
    ASSERT_EQ(tpctlsgy(nullptr, s.get(), 0, 15, 30, &st), 0);
    EXPECT_EQ(st.level, 1);
    EXPECT_EQ(st.shifts, 3);
    alctlock(s.get(), 0)->param20 = 0;
    ASSERT_EQ(tpctlsgy(nullptr, s.get(), 0, 30, 30, &st), 0);
    EXPECT_EQ(alctlock(s.get(), 0)->param20, 1);
    alctlock(s.get(), 0)->sgy_type = 5;
    EXPECT_EQ(alctlsgy(nullptr, s.get(), 0, 30, 30, &st), -1);
    int stamp = 0;
    ASSERT_EQ(alcstamp(nullptr, s.get(), 0, &stamp), 0);
    EXPECT_EQ(uint32_t(stamp), alctlock(s.get(), 0)->stamp);
    Log log;
    EXPECT_EQ(alctlsgy(&log.error, s.get(), 1, 30, 30, &st), -1); // block 1 has no record
    EXPECT_NE(log.text().find("code : 501"), std::string::npos) << log.text();
    EXPECT_EQ(alcstamp(nullptr, s.get(), 1, &stamp), -1);
}

TEST(ControlRecord, StoredRecordsAreCheckedBeforeTheyAreUsed)
{
    struct Case {
        const char* what;
        Stream file;
        int result;
    };
    const std::vector<Case> cases {
        { "the same record", saved_with([](stt_ctl&) {}), 0 },
        { "the segmenting type of the template", saved_with([](stt_ctl& c) { c.tp_type = 4; }), 0 },
        { "a param20 the strategy repairs", saved_with([](stt_ctl& c) { c.param20 = 0; }), 0 },
        { "a larger capacity", saved_with([](stt_ctl& c) { c.capacity2 = 2500; }), -1 },
        { "another library kind", saved_with([](stt_ctl& c) { c.library_kind = 1; }), -1 },
        { "a shift count the matchers lack", saved_with([](stt_ctl& c) { c.sgy_shifts = 200; }), -1 },
        { "an unknown strategy type", saved_with([](stt_ctl& c) { c.sgy_type = 9; }), -1 },
        { "a level outside 1 to 3", saved_with([](stt_ctl& c) { c.sgy_level = 0; }), -1 },
        { "a short record", [] {
             Stream f = saved_with([](stt_ctl&) {});
             f.bytes[HEAD + 4] = 40; // the control entry's size: 40 of its 44 bytes
             return f;
         }(), -1 },
    };
    for (const Case& k : cases) {
        Library s = library();
        alctlock(s.get(), 0)->param8 = 33; // marks the block's own record
        Stream f = k.file;
        EXPECT_EQ(load(s.get(), f), k.result) << k.what;
        const stt_ctl* c = alctlock(s.get(), 0);
        ASSERT_NE(c, nullptr) << k.what;
        if (k.result == 0) {
            EXPECT_EQ(c->param8, 70) << k.what;
            continue;
        }
        // The block starts afresh with a record the matchers can use.
        al_strategy st;
        EXPECT_EQ(c->capacity2, 2000) << k.what;
        EXPECT_EQ(c->sgy_shifts, 9) << k.what;
        EXPECT_EQ(alctlsgy(nullptr, s.get(), 0, 30, 30, &st), 0) << k.what;
    }
    // The running record comes back whole when one is refused.
    Library s = library();
    const stt_ctl running = *alctlock(s.get(), 0);
    stt_ctl loaded = running;
    loaded.sgy_mode = 7;
    EXPECT_EQ(al_ctl_take(nullptr, &loaded, &running, 0), -1);
    EXPECT_EQ(std::memcmp(&loaded, &running, sizeof running), 0);
    loaded.version = 1;
    EXPECT_EQ(al_ctl_take(nullptr, &loaded, &running, 0), 0); // the kind decides, not the version
    loaded.version = 1;
    EXPECT_EQ(al_ctl_take(nullptr, &loaded, &running, 1), -1);
    Log log;
    loaded.capacity1 = uint16_t(running.capacity1 + 1);
    EXPECT_EQ(al_ctl_take(&log.error, &loaded, &running, 0), -1);
    EXPECT_NE(log.text().find("code : 341"), std::string::npos) << log.text();
}
