// Segment headers and data headers byte for byte.
#include "jbig2_parts.h"

#include <gtest/gtest.h>

#include <vector>

using Bytes = std::vector<uint8_t>;

TEST(Segments, HeadersAreWrittenByteForByte)
{
    struct Case {
        const char* name;
        jbig2_segment segment;
        Bytes expected;
    };
    std::vector<Case> cases;
    {
        jbig2_segment s;
        const uint32_t refs[] = {0};
        jbig2_segment_initialize_ext(&s, 2, 6, 1, 100, 2, refs, 1);
        cases.push_back({"text region", s, {0, 0, 0, 2, 0x06, 0x22, 0x00, 0x01, 0, 0, 0, 0x64}});
    }
    {
        jbig2_segment s;
        const uint32_t refs[] = {5, 299};
        jbig2_segment_initialize_ext(&s, 300, 6, 1, 7, 6, refs, 2);
        cases.push_back({"two-byte references", s, {0, 0, 0x01, 0x2C, 0x06, 0x46, 0, 5, 0x01, 0x2B, 0x01, 0, 0, 0, 7}});
    }
    {
        jbig2_segment s;
        const uint32_t refs[] = {69999};
        jbig2_segment_initialize_ext(&s, 70000, 6, 1, 0, 2, refs, 1);
        cases.push_back({"four-byte references", s, {0, 1, 0x11, 0x70, 0x06, 0x22, 0, 1, 0x11, 0x6F, 0x01, 0, 0, 0, 0}});
    }
    {
        jbig2_segment s;
        jbig2_segment_initialize(&s, 3, 49, 300, 0, 0);
        cases.push_back({"large page association", s, {0, 0, 0, 3, 0x71, 0x00, 0, 0, 0x01, 0x2C, 0, 0, 0, 0}});
    }
    {
        jbig2_segment s;
        jbig2_segment_initialize(&s, 0, 0, 0, 140, 1);
        cases.push_back({"dictionary", s, {0, 0, 0, 0, 0x00, 0x01, 0x00, 0, 0, 0, 140}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(32, 0xEE);
        EXPECT_EQ(jbig2_segment_get_size(&c.segment), c.expected.size());
        ASSERT_EQ(jbig2_segment_write(out.data(), &c.segment), c.expected.size());
        out.resize(c.expected.size());
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Segments, DataHeaders)
{
    Bytes out(32, 0xEE);
    EXPECT_EQ(jbig2_file_header_write(out.data(), 1), 13u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 13),
              (Bytes{0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01, 0, 0, 0, 1}));

    EXPECT_EQ(jbig2_file_pageinfo_write(out.data(), 2480, 3508, 300, 300, 1), 19u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 19),
              (Bytes{0, 0, 0x09, 0xB0, 0, 0, 0x0D, 0xB4, 0, 0, 0x01, 0x2C, 0, 0, 0x01, 0x2C, 0x01, 0, 0}));

    EXPECT_EQ(jbig2_file_generic_region_write(out.data(), 5, 6, 0), 26u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 26), (Bytes{0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
                                                            0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE}));

    EXPECT_EQ(jbig2_file_symbol_table_write(out.data(), 3), 18u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 18),
              (Bytes{0, 0, 0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE, 0, 0, 0, 3, 0, 0, 0, 3}));

    EXPECT_EQ(jbig2_file_text_region_write(out.data(), 7, 8, 0), 19u);
    EXPECT_EQ(jbig2_file_text_region_syminsts_write(out.data() + 19, 9), 4u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 23),
              (Bytes{0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}));

    EXPECT_EQ(jbig2_file_text_region_atflags_get_size(), 4u);
    EXPECT_EQ(jbig2_file_text_region_atflags_write(out.data()), 4u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}
