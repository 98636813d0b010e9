// The module's own binarization and page-graphics stages behind the drivers: a rendered grey
// page is binarized by the real gradient and global thresholds, and the page handed to zoning
// has its interrupted rules closed. Zoning and the later stages are still fakes.
#include "fake_stages.h"
#include "log_capture.h"
#include "quneocr.h"
#include "text_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

extern "C" {
int vek_set_interrupted_lines(stt_infos* env, uint64_t value);
int vek_set_adjust_img(stt_infos* env, uint64_t mode, uint64_t value);
int vek_set_halftone(stt_infos* env, uint64_t value);
int vek_set_gr_filter(stt_infos* env, uint64_t value);
}

namespace {

// The real binarization and graphics entries over the fakes of the stages not built here.
VekStages real_front_end()
{
    VekStages real = vek_stages_default();
    VekStages s = fakes::all();
    s.vek_bi_color2grey = real.vek_bi_color2grey;
    s.bi_blackmax = real.bi_blackmax;
    s.bi_grey_do_global = real.bi_grey_do_global;
    s.bi_grey_with_canny = real.bi_grey_with_canny;
    s.vek_bi_canny = real.vek_bi_canny;
    s.bi_dropout = real.bi_dropout;
    s.vek_bicubic_grey_with_threads = real.vek_bicubic_grey_with_threads;
    s.vek_gr_despeckle = real.vek_gr_despeckle;
    s.vek_gr_prepro = real.vek_gr_prepro;
    return s;
}

struct PageReader {
    const textpages::Page* page;
    int row = 0;
    static int read(void* ctx, int next, unsigned char* out)
    {
        auto* r = static_cast<PageReader*>(ctx);
        r->row = next ? r->row + 1 : 0;
        if (r->row >= r->page->height)
            return -1;
        std::memcpy(out, r->page->grey.data() + size_t(r->row) * r->page->width, size_t(r->page->width));
        return 0;
    }
};

bool black(const uint8_t* bitmap, int bytesPerRow, int x, int y)
{
    return bitmap[size_t(y) * bytesPerRow + x / 8] & (0x80 >> (x % 8));
}

// What zoning received: the page with closed rules and the despeckled copy.
struct ZoningInput {
    std::vector<uint8_t> second, first;
    int bytesPerRow = 0;
};
ZoningInput* g_zoning = nullptr;

int capture_zoning(const VekError* e, stt_param* p, stt_image* second, stt_image* first, const uint8_t* grey, int x0,
                   int x1, int y0, int y1, ZoneList* zones, SideList* sides, GShapeList* shapes, CellList* cells,
                   SquareList* squares, LineList* lines, BoxList* boxes, int* internal, int* orientation, int* alphabet)
{
    if (g_zoning) {
        const size_t size = size_t(second->height) * second->bytes_per_row;
        g_zoning->second.assign(second->data, second->data + size);
        g_zoning->first.assign(first->data, first->data + size);
        g_zoning->bytesPerRow = second->bytes_per_row;
    }
    return fakes::texts(e, p, second, first, grey, x0, x1, y0, y1, zones, sides, shapes, cells, squares, lines, boxes,
                        internal, orientation, alphabet);
}

// A dashed horizontal rule 3 pixels thick from x 40 to 440 at row 100: dashes of 10 pixels,
// breaks of 2 (closable at 300 dpi), on a 480 x 200 page.
std::vector<uint8_t> dashed_rule_page(int& bytesPerRow)
{
    const int width = 480, height = 200;
    bytesPerRow = (width + 31) / 32 * 4;
    std::vector<uint8_t> bitmap(size_t(bytesPerRow) * height, 0);
    for (int y = 100; y < 103; ++y)
        for (int x = 40; x < 440; ++x)
            if ((x - 40) % 12 < 10)
                bitmap[size_t(y) * bytesPerRow + x / 8] |= uint8_t(0x80 >> (x % 8));
    return bitmap;
}

int rule_gaps(const std::vector<uint8_t>& bitmap, int bytesPerRow)
{
    int gaps = 0;
    for (int x = 40; x < 438; ++x)
        gaps += !black(bitmap.data(), bytesPerRow, x, 101);
    return gaps;
}

} // namespace

TEST(RealStages, GreyPageBinarizedByTheGradientAndGlobalThresholds)
{
    fakes::Installed stages(real_front_end());
    const textpages::Page clean = textpages::render(640, 360, 11, textpages::Paper::Clean, 3);
    const textpages::Page uneven = textpages::render(640, 360, 11, textpages::Paper::Uneven, 4);

    // Both thresholds reproduce a clean page; the gradient one keeps the glyphs under uneven light.
    struct Case {
        const textpages::Page& page;
        int adjust;
        double pixels;
    };
    for (const Case& c : {Case{clean, 0, 0.98}, Case{clean, 1, 0.98}, Case{uneven, 0, 0.0}}) {
        const textpages::Page& page = c.page;
        const int adjust = c.adjust;
        SCOPED_TRACE(std::string(adjust ? "global threshold" : "gradient") + (&page == &clean ? " clean" : " uneven"));
        stt_infos* env = vekD_create_vek(nullptr, nullptr);
        ASSERT_NE(env, nullptr);
        PageReader reader{&page};
        ASSERT_EQ(vek_set_resolution(env, 300), 0);
        ASSERT_EQ(vek_set_image_grey(env, PageReader::read, &reader, uint64_t(page.width), uint64_t(page.height)), 0);
        if (adjust) {
            ASSERT_EQ(vek_set_adjust_img(env, 1, 0), 0); // 0: the page's own Otsu level
        }
        uint8_t* bitmap = nullptr;
        uint64_t width = 0, height = 0, bytesPerRow = 0;
        ASSERT_EQ(vek_get_image(env, &bitmap, &width, &height, &bytesPerRow), 0);
        ASSERT_EQ(width, uint64_t(page.width)); // 300 dpi: no enlargement
        ASSERT_EQ(height, uint64_t(page.height));
        EXPECT_EQ(bytesPerRow, uint64_t((page.width + 31) / 32 * 4));
        const auto agreement = textpages::compare(
            page, [&](int x, int y) { return black(bitmap, int(bytesPerRow), x, y); });
        EXPECT_GT(agreement.recall, 0.85);
        EXPECT_GE(agreement.pixels, c.pixels);
        EXPECT_EQ(vekD_destroy_vek(env), 0);
    }
}

TEST(RealStages, LowResolutionPageIsEnlargedThenBinarized)
{
    fakes::Installed stages(real_front_end());
    const textpages::Page page = textpages::render(400, 240, 14, textpages::Paper::Clean, 5);
    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    PageReader reader{&page};
    ASSERT_EQ(vek_set_resolution(env, 150), 0);
    ASSERT_EQ(vek_set_image_grey(env, PageReader::read, &reader, uint64_t(page.width), uint64_t(page.height)), 0);
    uint8_t* bitmap = nullptr;
    uint64_t width = 0, height = 0, bytesPerRow = 0;
    ASSERT_EQ(vek_get_image(env, &bitmap, &width, &height, &bytesPerRow), 0);
    EXPECT_EQ(width, uint64_t(290 * 400 / 150));
    EXPECT_EQ(height, uint64_t(290 * 240 / 150));
    // The enlarged bitmap still holds the text where the page has it.
    long inkHits = 0, ink = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.ink[size_t(y) * page.width + x]) {
                ++ink;
                inkHits += black(bitmap, int(bytesPerRow), x * 290 / 150, y * 290 / 150);
            }
    ASSERT_GT(ink, 0);
    EXPECT_GT(double(inkHits) / double(ink), 0.8);
    vekD_destroy_vek(env);
}

// Large print (a title, a poster) at a low resolution is binarized at its own size: its lines
// are tall enough already. Small print is enlarged, and so is large print beside a dark block
// taller than any line (a picture, a scanner's dark margin), as a page of it always was.
TEST(RealStages, LargePrintAtLowResolutionIsNotEnlarged)
{
    fakes::Installed stages(real_front_end());
    struct Case {
        const char* name;
        double points; // as rendered at 300 dpi
        int dpi;       // as declared
        bool dark_block;
        bool enlarged;
    };
    const Case cases[] = {
        {"small print at 150 dpi", 7, 150, false, true},
        {"small print at 200 dpi", 10, 200, false, true},
        {"large print at 150 dpi", 30, 150, false, false},
        {"large print at 200 dpi", 40, 200, false, false},
        {"large print beside a dark block", 30, 150, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        textpages::Page page = textpages::render(720, 480, c.points, textpages::Paper::Clean, 6);
        if (c.dark_block) // two inches and more, down the page's left edge
            for (int y = 0; y < std::min(page.height, 2 * c.dpi + 20); ++y)
                for (int x = 0; x < 40; ++x)
                    page.grey[size_t(y) * size_t(page.width) + size_t(x)] = 0;
        stt_infos* env = vekD_create_vek(nullptr, nullptr);
        ASSERT_NE(env, nullptr);
        PageReader reader{&page};
        ASSERT_EQ(vek_set_resolution(env, c.dpi), 0);
        ASSERT_EQ(vek_set_image_grey(env, PageReader::read, &reader, uint64_t(page.width), uint64_t(page.height)), 0);
        uint8_t* bitmap = nullptr;
        uint64_t width = 0, height = 0, bytesPerRow = 0;
        ASSERT_EQ(vek_get_image(env, &bitmap, &width, &height, &bytesPerRow), 0);
        EXPECT_EQ(width, uint64_t(c.enlarged ? 290 * page.width / c.dpi : page.width));
        EXPECT_EQ(height, uint64_t(c.enlarged ? 290 * page.height / c.dpi : page.height));
        vekD_destroy_vek(env);
    }
}

TEST(RealStages, ZoningReceivesThePageWithItsInterruptedRulesClosed)
{
    VekStages table = real_front_end();
    table.vek_zn_texts = capture_zoning;
    fakes::Installed stages(table);
    int bytesPerRow = 0;
    std::vector<uint8_t> bitmap = dashed_rule_page(bytesPerRow);
    const std::vector<uint8_t> original = bitmap;
    ASSERT_GT(rule_gaps(original, bytesPerRow), 60);

    for (int interrupted : {1, 0}) {
        SCOPED_TRACE(interrupted ? "interrupted lines on" : "off");
        stt_infos* env = vekD_create_vek(nullptr, nullptr);
        ASSERT_EQ(vek_set_resolution(env, 300), 0);
        ASSERT_EQ(vek_set_image(env, bitmap.data(), 480, 200, uint64_t(bytesPerRow)), 0);
        ASSERT_EQ(vek_set_interrupted_lines(env, uint64_t(interrupted)), 0);
        ASSERT_EQ(vek_set_halftone(env, 0), 0); // zoning without the classifier
        ASSERT_EQ(vek_set_gr_filter(env, 0), 0);
        ZoningInput seen;
        g_zoning = &seen;
        ASSERT_EQ(vekZones(env), 0);
        g_zoning = nullptr;
        ASSERT_EQ(seen.bytesPerRow, bytesPerRow);
        if (interrupted) {
            EXPECT_EQ(rule_gaps(seen.second, bytesPerRow), 0);
            EXPECT_EQ(rule_gaps(seen.first, bytesPerRow), 0); // the despeckled copy gets the same fills
        } else {
            EXPECT_EQ(seen.second, original);
        }
        EXPECT_EQ(bitmap, original); // the caller's page is never written
        vekD_destroy_vek(env);
    }
}

namespace {
int g_prepro_failures = 0;
int prepro_failing_once(const VekError* e, stt_param* p, stt_image* page, stt_image* first, stt_image* second)
{
    if (g_prepro_failures > 0) {
        --g_prepro_failures;
        std::memset(second->data, 0, size_t(second->height) * second->bytes_per_row);
        return -1;
    }
    return vek_stages_default().vek_gr_prepro(e, p, page, first, second);
}
} // namespace

TEST(RealStages, FailedPreparationIsNotReusedByTheNextRun)
{
    VekStages table = real_front_end();
    table.vek_zn_texts = capture_zoning;
    table.vek_gr_prepro = prepro_failing_once;
    fakes::Installed stages(table);
    int bytesPerRow = 0;
    std::vector<uint8_t> bitmap = dashed_rule_page(bytesPerRow);
    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    ASSERT_EQ(vek_set_image(env, bitmap.data(), 480, 200, uint64_t(bytesPerRow)), 0);
    ASSERT_EQ(vek_set_halftone(env, 0), 0);
    ASSERT_EQ(vek_set_gr_filter(env, 0), 0);
    g_prepro_failures = 1;
    EXPECT_EQ(vekZones(env), -1);
    ZoningInput seen;
    g_zoning = &seen;
    EXPECT_EQ(vekZones(env), 0);
    g_zoning = nullptr;
    ASSERT_FALSE(seen.second.empty());
    EXPECT_EQ(rule_gaps(seen.second, bytesPerRow), 0);
    vekD_destroy_vek(env);
}
