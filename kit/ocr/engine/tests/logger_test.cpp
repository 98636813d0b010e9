#include "log_capture.h"
#include "quneocr.h"
#include "vek_logger.h"

#include <gtest/gtest.h>

TEST(VekLogger, FiltersAndWrapsBySeverity)
{
    LogCapture c;
    auto l = c.logger(192);
    EXPECT_EQ(l->logging(0x1800, 180, 1, 1, "warn"), 0);
    EXPECT_TRUE(c.records.empty());
    l->logging(0x1800, 192, 5, 1, "bare");
    ASSERT_EQ(c.records.size(), 1u);
    EXPECT_EQ(c.records[0].text, "bare");

    ASSERT_EQ(l->setFilter(120, 0, 1), 1);
    l->logging(0, 192, 0x400, 1, "Invalid parameters.");
    EXPECT_EQ(c.records.back().owner, 0x1800);
    EXPECT_EQ(c.records.back().text, "<ERROR OWNER=\"0x1800\" CODE=\"0x400\">Invalid parameters.</ERROR>\n");
    l->logging(1, 120, 0, 1, "t");
    EXPECT_EQ(c.records.back().text, "<TRACE>t</TRACE>\n");
    EXPECT_EQ(l->logging(1, 160, 0, 2, "too verbose"), 0);
    EXPECT_EQ(c.records.back().text, "<TRACE>t</TRACE>\n");

    ASSERT_EQ(l->setFilter(140, 0, 1), 1);
    l->logging(1, 140, 0, 1, "dump");
    EXPECT_EQ(c.records.back().text, "dump");
}

TEST(VekLogger, SetFilterRefusalsAndKeptFlags)
{
    LogCapture c;
    VekLogger_from_functor_5 l(&LogCapture::deliver, &c, 192, 7, 1);
    EXPECT_EQ(l.setFilter(150, 0, 1), 0);
    EXPECT_TRUE(c.has(0x400, "Invalid parameters: severity filter."));
    EXPECT_EQ(l.setFilter(160, 0, 4), 0);
    EXPECT_TRUE(c.has(0x400, "Invalid parameters: verbose level."));
    EXPECT_EQ(l.setFilter(160, 0, 2), 1);
    EXPECT_EQ(l.dumpFlags(), 7);
    EXPECT_EQ(l.setFilter(160, 3, 2), 1);
    EXPECT_EQ(l.dumpFlags(), 3);
}

TEST(VekLogger, UnicodeTextIntoTheStream)
{
    VekLoggerFomrString l(120, 0, 1);
    const char16_t lt[] = u"a<\u00e9\u20ac\x01\x1f";
    EXPECT_EQ(l.logUnicode(lt), 0);
    EXPECT_EQ(l.stream().str(), "a&lt;\xc3\xa9\xe2\x82\xac|~");
    l.stream().str("");
    EXPECT_EQ(l.logUnicode(u""), 0);
    EXPECT_EQ(l.stream().str(), "~");
    std::u16string longText(1025, u'x');
    l.stream().str("");
    EXPECT_EQ(l.logUnicode(longText.c_str()), -1);
    EXPECT_EQ(l.stream().str(), "");

    char16_t out;
    const unsigned char overlong[] = {0xC1, 0x81, 0};
    const unsigned char overlong3[] = {0xE0, 0x81, 0x81, 0};
    const unsigned char four[] = {0xF0, 0x9F, 0x98, 0x80};
    const unsigned char euro[] = {0xE2, 0x82, 0xAC};
    EXPECT_EQ(VekLogger::decode_utf8(overlong, &out), 0);
    EXPECT_EQ(VekLogger::decode_utf8(overlong3, &out), 0);
    EXPECT_EQ(VekLogger::decode_utf8(four, &out), 0);
    ASSERT_EQ(VekLogger::decode_utf8(euro, &out), 3);
    EXPECT_EQ(out, u'\u20ac');
}

TEST(VekLogger, StringLoggerAndErrorPath)
{
    auto l = std::make_shared<VekLoggerFomrString>(192, 0, 1);
    VekError e(l);
    errorpath(&e, 0x1800, 192, 67);
    errorpath(&e, 0x1A40, 192, 7, "second");
    EXPECT_EQ(l->get_last_line(),
              "owner : 6144, severity : 192, code : 67Internal Error: 0x1800,192,0x0043"
              "owner : 6720, severity : 192, code : 7second");
    EXPECT_EQ(l->clone()->get_last_line(), "");
    EXPECT_EQ(errorpath(nullptr, 1, 192, 1), 0);
}

TEST(VekLogger, BitmapDump)
{
    VekLoggerFomrString l(120, 0, 1);
    const uint32_t words[] = {0xA0000000u, 0x40000000u};
    l.printBitmap(words, 2, 3);
    EXPECT_EQ(l.get_last_line(),
              "owner : 0, severity : 140, code : 0"
              "<LOG_BITMAP Description=\"VekLogger.bitmap_log()\">\n   012\n00 *.*\n01 .*.\n   012\n</LOG_BITMAP>\n");
}

TEST(VekError, StatusCallbackLoggerForwardsErrorsWithoutText)
{
    LogCapture c;
    auto status = [](void* ctx, int owner, int severity, int code) {
        return LogCapture::deliver(ctx, owner, severity, code, "");
    };
    VekError e(+status, &c);
    e.logging(0x1800, 160, 1, "info");
    errorpath(&e, 0x1A40, 192, 9);
    ASSERT_EQ(c.records.size(), 1u);
    EXPECT_EQ(c.records[0].code, 9);
    EXPECT_EQ(c.records[0].text, "");
}

namespace {
int capture(void* ctx, int owner, int severity, int code, const char* text)
{
    return LogCapture::deliver(ctx, owner, severity, code, text);
}
} // namespace

TEST(LoggerExports, SettersRefuseHandlesTheyDidNotMake)
{
    LogCapture a, b;
    VekLogger* logger = vekE_logger_create(capture, &a);
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger->severityFilter(), 192);
    EXPECT_EQ(vekE_logger_set_level(logger, 100), -3);
    EXPECT_EQ(vekE_logger_set_level(logger, -160), -3);
    EXPECT_EQ(logger->severityFilter(), 192);
    EXPECT_EQ(vekE_logger_set_handle(logger, &b), 0);
    logger->logging(0, 192, 1, 1, "to b");
    EXPECT_TRUE(a.records.empty());
    ASSERT_EQ(b.records.size(), 1u);

    // A logger of another kind, made by the engine itself, or any foreign pointer: refused.
    VekLoggerFomrString foreign(192, 0, 1);
    EXPECT_EQ(vekE_logger_set_callback(&foreign, capture), -3);
    EXPECT_EQ(vekE_logger_set_handle(&foreign, &a), -3);
    EXPECT_EQ(vekE_logger_set_level(&foreign, 160), -3);
    EXPECT_EQ(vekE_logger_set_level(nullptr, 160), -3);
    vekE_logger_destroy(&foreign); // not ours: left alone
    vekE_logger_destroy(logger);
    EXPECT_EQ(vekE_logger_set_level(logger, 160), -3); // destroyed: no longer ours
    vekE_logger_destroy(nullptr);
}
