#include "container_writer.h"
#include "fake_stages.h"
#include "log_capture.h"
#include "ocr_resources.h"
#include "quneocr.h"

#include <gtest/gtest.h>

using namespace test_container;

int do_binarize(stt_infos* env);

namespace {

// An environment with a logger we read, a classifier and a lexicon set attached.
struct Ready {
    LogCapture log;
    VekLogger* logger;
    stt_ocrenv* ocr;
    stt_zelklex* zelklex;
    void* lexicon;
    stt_infos* env;
    std::vector<uint8_t> bitmap = std::vector<uint8_t>(size_t(8) * 40, 0);
    void* output = nullptr;

    static int capture(void* ctx, int owner, int severity, int code, const char* text)
    {
        return LogCapture::deliver(ctx, owner, severity, code, text);
    }
    Ready()
    {
        logger = vekE_logger_create(capture, &log);
        vekE_logger_set_level(logger, 160);
        MemoryFile file;
        file.data = container({});
        g_file = &file;
        ocr = vekD_load_ocr("d", memOpen, memClose, memRead, nullptr, nullptr);
        g_file = nullptr;
        zelklex = vekD_load_zelklex();
        lexicon = vekD_load_lex(zelklex, "l");
        env = vekE_create_vek(logger);
        vekD_set_env_ocr(env, ocr);
        vekD_set_env_lex(env, zelklex, lexicon);
        vek_set_image(env, bitmap.data(), 40, 40, 8);
        uint16_t z;
        vek_set_add_zone(env, 0, 0, &z);
        vek_set_add_side(env, z, 0, 0, 40);
        vek_set_add_side(env, z, 40, 0, 40);
    }
    ~Ready()
    {
        if (output)
            vekFreeOutput(env, output);
        vekD_destroy_vek(env);
        vekD_destroy_lex(zelklex, lexicon);
        vekD_free_zelklex(zelklex);
        vekD_destroy_ocr(ocr);
        vekE_logger_destroy(logger);
    }
};

} // namespace

TEST(RecognitionDriver, RefusalsBeforeAnyStage)
{
    fakes::Installed stages;
    Ready r;
    ASSERT_EQ(vek_set_roviv_reprocessing(r.env, 1), 0);
    ASSERT_EQ(vek_set_work_depth(r.env, 0), 0);
    EXPECT_EQ(vekOcr(r.env, &r.output), -3);
    EXPECT_TRUE(r.log.has(50, "Can not enable roviv postprocessing and put work depth to 0 at the same time."));
    EXPECT_TRUE(stages.calls.names.empty());

    vek_set_roviv_reprocessing(r.env, 0);
    vekD_reset_env_lex(r.env);
    EXPECT_EQ(vekOcr(r.env, &r.output), -3);
    EXPECT_TRUE(r.log.has(51, "Decision environment is missing."));
}

TEST(RecognitionDriver, BestAccuracyTwoEndsAfterSegmentation)
{
    fakes::Installed stages;
    Ready r;
    ASSERT_EQ(vek_set_best_accuracy(r.env, 2), 0);
    ASSERT_EQ(vekOcr(r.env, &r.output), 0);
    EXPECT_NE(r.output, nullptr);
    EXPECT_FALSE(stages.called("vek_dec_text"));
    EXPECT_TRUE(stages.called("alpgquit"));
}

TEST(RecognitionDriver, StageFailuresAndStops)
{
    struct Case {
        int segmentation, decision, expected, code;
    };
    for (Case c : {Case{-1, 0, -1, 56}, Case{1, 0, 1, 0}, Case{0, -1, -1, 59}, Case{0, 1, 1, 0}}) {
        fakes::Installed stages;
        stages.calls.segmentationResult = c.segmentation;
        stages.calls.decisionResult = c.decision;
        Ready r;
        EXPECT_EQ(vekOcr(r.env, &r.output), c.expected);
        if (c.code) {
            EXPECT_TRUE(r.log.has(c.code));
        }
        EXPECT_EQ(vek_get_word_first(r.env), -3); // results dropped
        EXPECT_NE(vek_get_zone_first(r.env), -3); // zones stay
    }
}

TEST(RecognitionDriver, MissingStageIsAFailureNotACrash)
{
    VekStages s = fakes::all();
    s.vek_sg_ocr = nullptr;
    fakes::Installed stages(s);
    Ready r;
    EXPECT_EQ(vekOcr(r.env, &r.output), -1);
    EXPECT_TRUE(r.log.has(1, "Internal: the segmentation stage is not available."));
    EXPECT_TRUE(r.log.has(56));
}

TEST(AsianPath, WithoutTheLibraryTheSubEngineIsReportedMissing)
{
    fakes::Installed stages;
    Ready r;
    ASSERT_EQ(vek_set_script(r.env, 1), 0);
    EXPECT_EQ(vekOcr(r.env, &r.output), -3);
    EXPECT_TRUE(r.log.has(98, "asianocr environment is missing."));
    EXPECT_TRUE(r.log.has(97, "Cannot retrieve the asian language from the resource."));
    EXPECT_FALSE(stages.called("vek_sg_ocr"));
}

TEST(ArabicPath, WithoutItsReaderTheRunFails)
{
    fakes::Installed stages;
    Ready r;
    ASSERT_EQ(vek_set_script(r.env, 3), 0);
    EXPECT_EQ(vekOcr(r.env, &r.output), -1);
    EXPECT_TRUE(r.log.has(130, "Internal: Fail to perform Arabic OCR."));
}

namespace {
struct Rows {
    int width;
    static int read(void* ctx, int, unsigned char* out)
    {
        std::memset(out, 200, size_t(static_cast<Rows*>(ctx)->width));
        return 0;
    }
};
} // namespace

TEST(Binarization, EnlargementKeepsCoordinatesInSixteenBits)
{
    struct Case {
        int width, height, dpi;
        int workingDpi, workingWidth;
        bool capped;
    };
    // 150 dpi becomes 290; 100 dpi becomes 200; a page that would pass 32767 pixels is capped.
    for (Case c : {Case{300, 20, 150, 290, 580, false}, Case{300, 20, 100, 200, 600, false},
                   Case{20000, 20, 100, 163, 32600, true}}) {
        fakes::Installed stages;
        Ready r;
        Rows rows{c.width};
        ASSERT_EQ(vek_set_resolution(r.env, uint64_t(c.dpi)), 0);
        ASSERT_EQ(vek_set_image_grey(r.env, Rows::read, &rows, uint64_t(c.width), uint64_t(c.height)), 0);
        ASSERT_EQ(do_binarize(r.env), 0);
        EXPECT_EQ(r.env->resolution, c.workingDpi);
        EXPECT_EQ(r.env->width, c.workingWidth);
        EXPECT_LE(r.env->width, VEK_MAX_COORDINATE);
        EXPECT_EQ(r.env->bytes_per_row, (c.workingWidth + 31) / 32 * 4);
        EXPECT_EQ(r.log.has(0, "Enlargement capped"), c.capped);
    }
}

TEST(Binarization, DarkPageIsNotEnlargedAndStopReleases)
{
    fakes::Installed stages;
    stages.calls.blackLevel = 60;
    Ready r;
    Rows rows{100};
    vek_set_resolution(r.env, 150);
    vek_set_image_grey(r.env, Rows::read, &rows, 100, 10);
    ASSERT_EQ(do_binarize(r.env), 0);
    EXPECT_EQ(r.env->resolution, 150);

    vek_set_image_grey(r.env, Rows::read, &rows, 100, 10);
    vekD_set_status_report(r.env, [](void*, int, int, int) { return -1; }, nullptr);
    EXPECT_EQ(do_binarize(r.env), 1);
    EXPECT_EQ(r.env->grey, nullptr);
    EXPECT_EQ(r.env->bitmap, nullptr);
}
