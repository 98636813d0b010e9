// The image wrappers called through a table of recording stand-ins for the module's functions.
#include "base/basic_exception.h"
#include "result/prepro_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ocr;
using common::BasicImage;

namespace {

struct Calls {
    std::vector<std::string> names;
    int32_t horz[2] = {}, vert[2] = {};
    int32_t status = 0;
    int32_t resize_args[6] = {};
    int32_t skrotdim_status = 0;
    int32_t grown = 4;
    std::vector<std::vector<unsigned char>> rows;
} calls;

stt_lrmcontext module_defaults()
{
    stt_lrmcontext c{};
    c.horz_min_length = 128, c.horz_max_thickness = 16, c.vert_min_length = 128, c.vert_max_thickness = 16;
    return c;
}
stt_lrmcontext the_context = module_defaults();
stt_biparam* const the_block = reinterpret_cast<stt_biparam*>(uintptr_t{16});

prepro_functions recording_table()
{
    calls = Calls();
    the_context = module_defaults();
    prepro_functions t{};
    t.bi_setup = [](prepro_row_callback) { calls.names.push_back("bi_setup"); return the_block; };
    t.bi_set_thresh = [](stt_biparam*, uint8_t v) { calls.names.push_back("thresh " + std::to_string(v)); return 0; };
    t.bi_set_smooth = [](stt_biparam*, uint8_t v) { calls.names.push_back("smooth " + std::to_string(v)); return 0; };
    t.bi_set_contrast = [](stt_biparam*, uint8_t v) { calls.names.push_back("contrast " + std::to_string(v)); return 0; };
    t.bi_set_undithering = [](stt_biparam*, bool v) { calls.names.push_back("undither " + std::to_string(v)); return 0; };
    t.bi_set_normalize_magnitude = [](stt_biparam*, uint8_t v) {
        calls.names.push_back("magnitude " + std::to_string(v));
        return 0;
    };
    t.bi_set_internal_gaussian_smoothing = [](stt_biparam*, bool) { calls.names.push_back("gaussian"); return 0; };
    t.bi_gradl_do_with_resolution = [](stt_biparam*, void* user, int32_t bands, int32_t h, int32_t w, int32_t res,
                                       unsigned char* out) {
        calls.names.push_back("gradl " + std::to_string(bands) + " " + std::to_string(h) + "x" + std::to_string(w) +
                              " @" + std::to_string(res));
        // Pull every row through the callback, one more than there are, and mark the output.
        std::vector<unsigned char> row(static_cast<size_t>(w) * static_cast<size_t>(bands) + 64);
        for (int32_t y = 0; y <= h; ++y) {
            get_line_of_image(user, y, row.data());
            calls.rows.emplace_back(row.begin(), row.begin() + w * bands);
        }
        out[0] = 0x80;
        return 0;
    };
    t.bi_upset = [](stt_biparam* b) { calls.names.push_back(b == the_block ? "upset" : "upset ?"); return 0; };
    t.lrm_init_mem = [](unsigned char*, int32_t, int32_t, int32_t) {
        calls.names.push_back("lrm_init");
        return &the_context;
    };
    t.lrm_do_horz = [](stt_lrmcontext* c) {
        calls.names.push_back("horz");
        calls.horz[0] = c->horz_min_length, calls.horz[1] = c->horz_max_thickness;
        return calls.status;
    };
    t.lrm_do_vert = [](stt_lrmcontext* c) {
        calls.names.push_back("vert");
        calls.vert[0] = c->vert_min_length, calls.vert[1] = c->vert_max_thickness;
        return 0;
    };
    t.lrm_exit = [](stt_lrmcontext*) { calls.names.push_back("lrm_exit"); return 0; };
    auto resize = [](unsigned char*, int32_t sh, int32_t sw, int32_t sb, unsigned char* d, int32_t dh, int32_t dw,
                     int32_t db) {
        calls.names.push_back("resize");
        int32_t args[6] = {sh, sw, sb, dh, dw, db};
        std::memcpy(calls.resize_args, args, sizeof args);
        d[0] = 9;
        return calls.status;
    };
    t.bilinear_bitonal = t.bicubic_bitonal = t.bilinear_grey = t.bicubic_grey = t.bilinear_rgb = t.bicubic_rgb = resize;
    t.despeckl_mem = [](unsigned char*, int32_t, int32_t, int32_t, int32_t s) {
        calls.names.push_back("despeckle " + std::to_string(s));
        return 0;
    };
    t.despeckl_c_mem = [](unsigned char*, int32_t, int32_t, int32_t, int32_t s, int32_t d) {
        calls.names.push_back("despeckle " + std::to_string(s) + " dilate " + std::to_string(d));
        return 0;
    };
    t.skbitmap_mem = [](unsigned char*, int32_t h, int32_t w, int32_t, int32_t* n, int32_t* d, int32_t* nh,
                        int32_t* nw) {
        *n = 5, *d = 512, *nh = h + calls.grown, *nw = w;
        return 0;
    };
    t.skrotbmp_mem = [](int32_t, int32_t, unsigned char*, int32_t, int32_t, int32_t, unsigned char* dst, int32_t,
                        int32_t, int32_t, prepro_progress_callback) {
        dst[0] = 0xFF;
        return 0;
    };
    t.sk_color_mem = [](prepro_row_callback, void*, int32_t, int32_t, int32_t, int32_t* n, int32_t* d) {
        *n = 5, *d = 512;
        return 0;
    };
    t.skrotdim = [](int32_t, int32_t, int32_t h, int32_t w, int32_t* nh, int32_t* nw) {
        if (calls.skrotdim_status != 0) {
            *nh = *nw = 0;
            return calls.skrotdim_status;
        }
        *nh = h + calls.grown, *nw = w + calls.grown;
        return 0;
    };
    t.skrotimg_bg_mem = [](int32_t, int32_t, int32_t bands, unsigned char*, int32_t sh, int32_t sw,
                           const unsigned char* bg, int32_t th, int32_t tw, prepro_progress_callback) {
        calls.names.push_back("rotate " + std::to_string(bands) + " " + std::to_string(sh) + "x" +
                              std::to_string(sw) + " to " + std::to_string(th) + "x" + std::to_string(tw) + " bg " +
                              std::to_string(bg[0]));
        return 0;
    };
    return t;
}

TEST(PreproImages, BinarizationSetsTheBlockAndReadsEveryRow)
{
    const prepro_functions t = recording_table();
    BasicImage grey({ 5, 3 }, common::IMAGE_TYPE_GREY, 300, 200);
    grey.set_pixel(1, 2, 42);
    const BinarizedImage b(grey, t, 0x150, 60, 3, true, true);
    EXPECT_EQ(b.type(), common::IMAGE_TYPE_BINARY);
    EXPECT_EQ(b.height(), 3);
    EXPECT_EQ(b.width(), 5);
    EXPECT_EQ(b.x_resolution(), 300);
    EXPECT_EQ(b.get_pixel(0, 0), 1u);
    EXPECT_EQ(calls.names, (std::vector<std::string>{"bi_setup", "thresh 60", "smooth 3", "contrast 80",
                                                     "undither 1", "gaussian", "magnitude 1", "gradl 1 3x5 @200",
                                                     "upset"}));
    ASSERT_EQ(calls.rows.size(), 4u);
    EXPECT_EQ(calls.rows[2][1], 42);
    EXPECT_EQ(calls.rows[3], std::vector<unsigned char>(5, 0)); // past the end: blank
}

TEST(PreproImages, LineRemovalSizesAndFailures)
{
    struct Case {
        int32_t size, context, length, thickness;
    };
    for (const Case& c : std::vector<Case>{{200, 0, 600, 40}, {15, 1, 45, 4}, {39, 0, 117, 8}, {40, 0, 120, 8},
                                           {45, 0, 135, 9}, {20, 1, 60, 4}, {19, 2, 57, 3}}) {
        SCOPED_TRACE(c.size);
        const prepro_functions t = recording_table();
        BasicImage page({ 10, 10 }, common::IMAGE_TYPE_BINARY, 300, 300);
        const LineRemovalImage cleaned(page, t, true, true, c.size, LineRemovalImage::E_ContextType(c.context));
        EXPECT_EQ(calls.horz[0], c.length);
        EXPECT_EQ(calls.horz[1], c.thickness);
        EXPECT_EQ(calls.vert[0], c.length);
        EXPECT_EQ(calls.vert[1], c.thickness);
    }

    prepro_functions t = recording_table();
    BasicImage page({ 10, 10 }, common::IMAGE_TYPE_BINARY, 300, 300);
    page.set_pixel(3, 3, 1);
    const LineRemovalImage untouched(page, t, false, false);
    EXPECT_EQ(calls.names, (std::vector<std::string>{"lrm_init", "lrm_exit"}));
    EXPECT_EQ(untouched.get_pixel(3, 3), 1u);

    t = recording_table();
    calls.status = 1;
    try {
        LineRemovalImage failed(page, t, true, true, 50, LineRemovalImage::CONTEXT_0);
        FAIL() << "accepted";
    } catch (const common::KitError& kit_error) {
        const char* text = kit_error.what();
        EXPECT_STREQ(text, "An error occurs during horizontal lines removal");
    }
    EXPECT_EQ(calls.names, (std::vector<std::string>{"lrm_init", "horz", "lrm_exit"}));
    EXPECT_EQ(the_context.horz_min_length, 150); // written before the call, module defaults elsewhere
    EXPECT_EQ(the_context.vert_min_length, 128);

    t = recording_table();
    t.lrm_init_mem = [](unsigned char*, int32_t, int32_t, int32_t) -> stt_lrmcontext* { return nullptr; };
    EXPECT_THROW(LineRemovalImage(page, t, true, false), common::KitError);
}

TEST(PreproImages, ResizeChoosesByTypeAndMethod)
{
    prepro_functions t = recording_table();
    BasicImage grey({ 6, 4 }, common::IMAGE_TYPE_GREY, 300, 300);
    const ResizedImage bigger(grey, t, 12, 8, BICUBIC);
    EXPECT_EQ(bigger.width(), 12);
    EXPECT_EQ(bigger.height(), 8);
    EXPECT_EQ(bigger.get_pixel(0, 0), 9u);
    EXPECT_EQ(std::vector<int32_t>(calls.resize_args, calls.resize_args + 6),
              (std::vector<int32_t>{4, 6, grey.byte_width(), 8, 12, bigger.byte_width()}));

    t = recording_table();
    BasicImage empty({ 5, 0 }, common::IMAGE_TYPE_GREY, 300, 300);
    const ResizedImage from_empty(empty, t, 3, 3, BILINEAR);
    EXPECT_TRUE(calls.names.empty());
    EXPECT_EQ(from_empty.get_pixel(0, 0), 0u);

    t = recording_table();
    EXPECT_THROW(ResizedImage(grey, t, 3, 3, InterpolateMethod(2)), common::KitError);
    BasicImage four({ 2, 2 }, common::IMAGE_TYPE_FOUR, 300, 300);
    EXPECT_THROW(ResizedImage(four, t, 3, 3, BILINEAR), common::KitError);
    calls.status = -1;
    EXPECT_THROW(ResizedImage(grey, t, 3, 3, BILINEAR), common::KitError);
    EXPECT_EQ(calls.names.size(), 1u); // only the last attempt reached the module
    t.bilinear_grey = nullptr;
    EXPECT_THROW(ResizedImage(grey, t, 3, 3, BILINEAR), common::KitError);
}

TEST(PreproImages, DeskewAndDespeckle)
{
    prepro_functions t = recording_table();
    BasicImage page({ 20, 10 }, common::IMAGE_TYPE_BINARY, 300, 300);
    const DeskewedImage straight(page, t);
    EXPECT_EQ(straight.height(), 14);
    EXPECT_EQ(straight.width(), 20);
    EXPECT_EQ(straight.get_pixel(0, 0), 1u);

    BasicImage grey({ 20, 10 }, common::IMAGE_TYPE_GREY, 300, 300);
    const DeskewedImage grey_straight(grey, t);
    EXPECT_EQ(grey_straight.height(), 14);
    EXPECT_EQ(grey_straight.width(), 24);
    EXPECT_EQ(calls.names.back(), "rotate 1 10x20 to 14x24 bg 255");

    // A skew out of range: no new size, nothing written.
    calls.skrotdim_status = -1;
    EXPECT_THROW(DeskewedImage(grey, t), common::KitError);

    // A table without deskew entries, as installed by the recurrent-network loader.
    prepro_functions partial = recording_table();
    partial.skbitmap_mem = nullptr;
    partial.skrotdim = nullptr;
    for (const BasicImage* source : {&page, &grey}) {
        try {
            DeskewedImage refused(*source, partial);
            FAIL() << "accepted";
        } catch (const common::KitError& kit_error) {
            const char* text = kit_error.what();
            EXPECT_EQ(std::string(text).rfind("error, deskew in vek", 0), 0u);
        }
    }

    t = recording_table();
    const DespeckledImage a(page, t, 3, 0);
    const DespeckledImage b(page, t, 3, 2);
    EXPECT_EQ(calls.names, (std::vector<std::string>{"despeckle 3", "despeckle 3 dilate 2"}));
}

} // namespace
