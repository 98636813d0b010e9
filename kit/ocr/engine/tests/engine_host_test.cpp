// A host runs the engine's call order through its flat interface with fake stages: logger,
// dictionary made by the test writer, environment, image, user zones, recognition, walking,
// release. AddressSanitizer checks that everything comes back.
#include "container_writer.h"
#include "fake_stages.h"
#include "log_capture.h"
#include "quneocr.h"

#include <gtest/gtest.h>

#include <string>

using namespace test_container;

namespace {

struct GreyPage {
    int width, height, row = 0;
    static int read(void* ctx, int next, unsigned char* out)
    {
        auto* p = static_cast<GreyPage*>(ctx);
        p->row = next ? p->row + 1 : 0;
        for (int x = 0; x < p->width; ++x)
            out[x] = (x / 10 + p->row / 10) % 2 ? 40 : 250;
        return 0;
    }
};

int capture(void* ctx, int owner, int severity, int code, const char* text)
{
    return LogCapture::deliver(ctx, owner, severity, code, text);
}

std::wstring wide(const wchar_t* s) { return s; }

} // namespace

TEST(EngineHost, FullCallOrderWithFakeStages)
{
    fakes::Installed stages;
    LogCapture log;
    VekLogger* logger = vekE_logger_create(capture, &log);
    ASSERT_NE(logger, nullptr);
    ASSERT_EQ(vekE_logger_set_level(logger, 160), 0);

    MemoryFile file;
    file.data = container(
        { fbtSection({ Record { .code = u"a" }, Record { .code = u"b" } }), patSection({ Record { .code = u"p" } }) });
    g_file = &file;
    stt_ocrenv* ocr = vekE_load_ocr("/dict/latin.ocr", memOpen, memClose, memRead, logger);
    ASSERT_NE(ocr, nullptr);
    stt_zelklex* zelklex = vekE_load_zelklex("zelklex", nullptr, logger);
    ASSERT_NE(zelklex, nullptr);
    void* lexicon = vekD_load_lex(zelklex, "/dict/eng.zlex");
    ASSERT_NE(lexicon, nullptr);

    stt_infos* env = vekE_create_vek(logger);
    ASSERT_NE(env, nullptr);
    EXPECT_TRUE(log.has(0, "Finish to create VEK environment."));
    ASSERT_EQ(vekD_set_env_ocr(env, ocr), 0);
    ASSERT_EQ(vekD_set_env_lex(env, zelklex, lexicon), 0);

    // A grey page at 200 dpi: binarization enlarges it to 290 dpi.
    GreyPage page{400, 300};
    ASSERT_EQ(vek_set_resolution(env, 200), 0);
    ASSERT_EQ(vek_set_image_grey(env, GreyPage::read, &page, page.width, page.height), 0);

    // The caller's zones: a text zone with one line of three boxes, and a graphic zone.
    uint16_t text = 0, picture = 0, line = 0;
    ASSERT_EQ(vek_set_add_zone(env, 0, 0, &text), 0);
    ASSERT_EQ(vek_set_add_side(env, text, 20, 10, 200), 0);
    ASSERT_EQ(vek_set_add_side(env, text, 60, 10, 200), 0);
    ASSERT_EQ(vek_set_add_line_in_zone(env, text, &line), 0);
    for (int16_t x : {10, 50, 90})
        ASSERT_EQ(vek_set_add_box_in_line(env, line, x, int16_t(x + 30), 20, 60, 0), 0);
    ASSERT_EQ(vek_set_add_zone(env, 1, 1, &picture), 0);
    uint16_t zones = 0;
    ASSERT_EQ(vek_get_nb_zones(env, &zones), 0);
    EXPECT_EQ(zones, 2);

    void* output = nullptr;
    ASSERT_EQ(vekOcr(env, &output), 0);
    ASSERT_NE(output, nullptr);
    uint32_t head;
    std::memcpy(&head, output, 4);
    EXPECT_EQ(head, 0x10000u);
    EXPECT_TRUE(stages.called("vek_bicubic_grey_with_threads"));
    EXPECT_TRUE(log.has(0, "Finish OCR processing."));

    int height = 0, width = 0, resolution = 0;
    ASSERT_EQ(vek_get_page_size(env, &height, &width), 0);
    EXPECT_EQ(width, 400); // the working page is 290 dpi; the host reads its own pixels
    EXPECT_EQ(height, 300);
    ASSERT_EQ(vek_get_page_resolution(env, &resolution), 0);
    EXPECT_EQ(resolution, 200);

    // Walk zones, lines, words and characters.
    std::u16string characters;
    int zoneCount = 0;
    for (int z = vek_get_zone_first(env); z != -1; z = vek_get_zone_next(env, z)) {
        ++zoneCount;
        int type = -1;
        ASSERT_EQ(vek_get_zone_type(env, z, &type), 0);
        if (type != 0)
            continue;
        wchar_t buffer[64];
        ASSERT_EQ(vek_get_zone_solution(env, z, buffer, 64), 0);
        EXPECT_EQ(wide(buffer), L"ABC");
        for (int l = vek_get_zone_first_child(env, z); l != -1; l = vek_get_line_next_in_parent(env, l))
            for (int w = vek_get_line_first_word(env, l); w != -1; w = vek_get_word_next_in_line(env, w))
                for (int b = vek_get_word_first_blob(env, w); b != -1; b = vek_get_blob_next_in_word(env, b)) {
                    uint16_t solution[32];
                    vek_get_blob_solution(env, uint16_t(b), solution);
                    characters.push_back(char16_t(solution[0]));
                    int x0, x1, y0, y1;
                    ASSERT_EQ(vek_get_blob_coordinates(env, b, &x0, &x1, &y0, &y1), 0);
                    EXPECT_LT(x1, 400);
                }
    }
    EXPECT_EQ(zoneCount, 2);
    EXPECT_EQ(characters, u"ABC");

    EXPECT_EQ(vekFreeOutput(env, output), 0);
    EXPECT_EQ(vek_get_line_first_word(env, 0), -3); // results gone with the output
    EXPECT_EQ(vekD_destroy_vek(env), 0);
    EXPECT_EQ(vekD_destroy_lex(zelklex, lexicon), 0);
    EXPECT_EQ(stages.calls.lexicons, 0);
    EXPECT_EQ(vekD_free_zelklex(zelklex), 0);
    EXPECT_EQ(vekD_destroy_ocr(ocr), 0);
    vekE_logger_destroy(logger);
    g_file = nullptr;
}

TEST(EngineHost, ZoningThenRecognitionOfTheFoundZones)
{
    fakes::Installed stages;
    LogCapture log;
    VekError unused;
    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    ASSERT_NE(env, nullptr);
    std::vector<uint8_t> bitmap(size_t(8) * 100, 0);
    ASSERT_EQ(vek_set_image(env, bitmap.data(), 60, 100, 8), 0);
    // Zoning with halftone on needs the classifier and the lexicons.
    EXPECT_EQ(vekZones(env), -3);
    MemoryFile file;
    file.data = container({});
    g_file = &file;
    stt_ocrenv* ocr = vekD_load_ocr("d", memOpen, memClose, memRead, nullptr, nullptr);
    g_file = nullptr;
    ASSERT_NE(ocr, nullptr);
    stt_zelklex* zelklex = vekD_load_zelklex();
    void* lexicon = vekD_load_lex(zelklex, "x");
    ASSERT_EQ(vekD_set_env_ocr(env, ocr), 0);
    ASSERT_EQ(vekD_set_env_lex(env, zelklex, lexicon), 0);

    EXPECT_EQ(vekZonesRect(env, 10, 10, 0, 100), -3); // x0 equal to x1
    ASSERT_EQ(vekZonesRect(env, 0, 60, 0, 100), 0);   // ends exactly at the page's width and height
    int z = vek_get_zone_first(env);
    ASSERT_NE(z, -1);
    int x0, x1, y0, y1;
    ASSERT_EQ(vek_get_zone_coordinates(env, z, &x0, &x1, &y0, &y1), 0);
    EXPECT_EQ(x1, 60);
    EXPECT_EQ(vek_get_line_first_word(env, vek_get_zone_first_child(env, z)), -1);

    void* output = nullptr;
    ASSERT_EQ(vekOcr(env, &output), 0);
    wchar_t text[16];
    ASSERT_EQ(vek_get_zone_solution(env, z, text, 16), 0);
    EXPECT_EQ(wide(text), L"AB");
    // A second run reuses the processed copies.
    stages.calls.names.clear();
    ASSERT_EQ(vekFreeOnlyOutput(env, output), 0);
    ASSERT_EQ(vekOcr(env, &output), 0);
    EXPECT_FALSE(stages.called("vek_gr_prepro"));

    vekFreeOutput(env, output);
    vekD_destroy_vek(env);
    vekD_destroy_lex(zelklex, lexicon);
    vekD_free_zelklex(zelklex);
    vekD_destroy_ocr(ocr);
}
