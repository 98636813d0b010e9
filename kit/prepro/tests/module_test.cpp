// The pre-processing module loaded as a host loads it: its flat functions resolve and work, the
// engine-prefixed internals and the functions kept private do not resolve.
#include "result/prepro_functions.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Grey {
    int rows = 8, cols = 16, next = 0;
};

int read_row(void* context, int mode, uint8_t* row)
{
    auto* g = static_cast<Grey*>(context);
    if (mode == 0)
        g->next = 0;
    for (int x = 0; x < g->cols; ++x)
        row[x] = x < 8 ? 0 : 255;
    ++g->next;
    return 0;
}

template <class F>
F sym(void* module, const char* name)
{
    return reinterpret_cast<F>(dlsym(module, name));
}

class PreproModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = dlopen(QUNEPREPRO_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (module_)
            dlclose(module_);
    }
    void* module_ = nullptr;
};

TEST_F(PreproModule, ExportsTheFlatFunctionsOnly)
{
    for (const char* name : {"bi_setup", "bi_upset", "bi_set_image_pointer", "bi_set_thresh", "bi_get_thresh",
                             "bi_set_contrast", "bi_gradl_do", "bi_thresh_do", "bi_gradl", "bi_thresh",
                             "despeckl_mem", "despeckl_selective", "despeckl_c_mem", "despeckl_cb_mem",
                             "despeckl_ccb_mem", "lrm_init_mem", "lrm_set_zone", "lrm_do_horz", "lrm_do_vert",
                             "lrm_exit", "bilinear_grey", "bicubic_rgb_o_with_threads", "bicubic_bitonal",
                             "prepro_redefine_malloc", "prepro_get_version_number", "skbitmap_mem", "sk_color_mem",
                             "skrotbmp_mem", "skrotbmp_b_mem", "skrotbmp_dim", "skrotdim", "skrotimg_bg_mem",
                             "skrotimg_mem", "rotate_bitonal", "rotate_color", "rotate_image_dim", "vek_rotate_bitmap",
                             "vek_rotate_090", "vek_rotate_color", "cropbmp", "cropimg", "pre_tva", "linerm_h",
                             "extract_underline", "perspective_transformation_color", "mrc_do_segment", "mrc_recompose",
                             "patm_do", "tm_do", "ienhance", "mcrop_set", "mcrop_fill", "polyg_set", "xtr_div_rect",
                             "bi_color2greybuf", "bi_gradl_do_debug"})
        EXPECT_NE(dlsym(module_, name), nullptr) << name;
    for (const char* name : {"vek_bi_setup", "vek_despeckl_mem", "vek_lrm_init_mem", "vek_bilinear_grey",
                             "bi_set_method", "bi_get_method", "bi_get_fill_mean", "bi_get_undithering",
                             "bi_get_nb_threads", "bi_gradlp", "binarize", "vek_binarize", "bi_pgm_out",
                             "bi_ppm_out", "set_image_pointer", "ppm_out", "median9", "errorpath",
                             "vek_zn_boxes_rect", "vek_sgrunlen", "vek_gr_close_boxes", "mcrop_cpy_bmp", "rotate_090"})
        EXPECT_EQ(dlsym(module_, name), nullptr) << name;
}

TEST_F(PreproModule, RecordThresholdAndCleanUpThroughTheModule)
{
    using Setup = void* (*)(int (*)(void*, int, uint8_t*));
    using SetU8 = int (*)(void*, uint8_t);
    using GetU8 = int (*)(const void*, uint8_t*);
    using Upset = int (*)(void*);
    using ThreshDo = int (*)(const void*, void*, int, int, int, int, int, int, uint8_t*);
    auto setup = sym<Setup>(module_, "bi_setup");
    auto set_thresh = sym<SetU8>(module_, "bi_set_thresh");
    auto get_thresh = sym<GetU8>(module_, "bi_get_thresh");
    auto thresh_do = sym<ThreshDo>(module_, "bi_thresh_do");
    auto upset = sym<Upset>(module_, "bi_upset");
    ASSERT_TRUE(setup && set_thresh && get_thresh && thresh_do && upset);
    void* record = setup(read_row);
    ASSERT_NE(record, nullptr);
    uint8_t t = 0;
    EXPECT_EQ(set_thresh(record, 100), 0);
    EXPECT_EQ(get_thresh(record, &t), 0);
    EXPECT_EQ(t, 100);
    EXPECT_EQ(set_thresh(nullptr, 100), -1);
    Grey grey;
    std::vector<uint8_t> bitmap(8 * 4, 0);
    ASSERT_EQ(thresh_do(record, &grey, 1, 16, 0, 16, 0, 8, bitmap.data()), 0);
    EXPECT_EQ(bitmap[0], 0xFF);
    EXPECT_EQ(bitmap[1], 0x00);
    EXPECT_EQ(upset(record), 0);

    // Despeckle: a lone pixel goes, a larger blob stays.
    using Despeckle = int (*)(uint8_t*, int, int, int, int);
    auto despeckle = sym<Despeckle>(module_, "despeckl_mem");
    ASSERT_TRUE(despeckle);
    std::vector<uint8_t> page(32 * 4, 0);
    page[5 * 4 + 1] = 0x10;
    for (int y = 20; y < 26; ++y)
        page[size_t(y) * 4 + 2] = 0xFF;
    ASSERT_EQ(despeckle(page.data(), 32, 32, 4, 4), 0);
    EXPECT_EQ(page[5 * 4 + 1], 0);
    EXPECT_EQ(page[22 * 4 + 2], 0xFF);

    // Resampling: a flat grey page stays flat.
    using Resample = int (*)(const uint8_t*, int, int, int, uint8_t*, int, int, int);
    auto bilinear = sym<Resample>(module_, "bilinear_grey");
    ASSERT_TRUE(bilinear);
    std::vector<uint8_t> src(10 * 10, 77), dst(25 * 25, 0);
    ASSERT_EQ(bilinear(src.data(), 10, 10, 10, dst.data(), 25, 25, 25), 0);
    for (uint8_t v : dst)
        ASSERT_EQ(v, 77);
}

} // namespace

namespace {

// The line-removal context that hosts fill in place has the module's field order.
TEST_F(PreproModule, LineRemovalContextMatchesTheHostsView)
{
    using Init = stt_lrmcontext* (*)(unsigned char*, int32_t, int32_t, int32_t);
    using Run = int32_t (*)(stt_lrmcontext*);
    auto init = sym<Init>(module_, "lrm_init_mem");
    auto horz = sym<Run>(module_, "lrm_do_horz");
    auto done = sym<Run>(module_, "lrm_exit");
    ASSERT_TRUE(init && horz && done);
    std::vector<unsigned char> page(64 * 32, 0);
    for (int x = 0; x < 32; ++x)
        page[size_t(30) * 32 + x] = 0xFF; // a rule of 256 pixels on row 30
    page[size_t(10) * 32 + 3] = 0xFF;     // a short stroke
    stt_lrmcontext* c = init(page.data(), 64, 256, 32);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->pixels, page.data());
    EXPECT_EQ(c->height, 64);
    EXPECT_EQ(c->zone_x1, 256);
    EXPECT_EQ(c->horz_min_length, 128);
    EXPECT_EQ(c->horz_max_thickness, 16);
    EXPECT_EQ(c->vert_min_length, 128);
    EXPECT_EQ(c->vert_max_thickness, 16);
    c->horz_min_length = 200;
    ASSERT_EQ(horz(c), 0);
    EXPECT_EQ(page[size_t(30) * 32 + 10], 0);    // the rule went
    EXPECT_EQ(page[size_t(10) * 32 + 3], 0xFF); // the stroke stayed
    EXPECT_EQ(done(c), 0);
}

} // namespace

namespace {

int read_ten(void*, int, uint8_t* row)
{
    for (int x = 0; x < 10; ++x)
        row[x] = x < 5 ? 10 : 250;
    return 0;
}

int g_host_allocations = 0;
void* counting_malloc(uint64_t size, void* (*fallback)(size_t))
{
    ++g_host_allocations;
    return fallback(size);
}

} // namespace

TEST_F(PreproModule, VersionTexts)
{
    using Text = const char* (*)();
    const std::pair<const char*, const char*> texts[] = {{"prepro_get_version_number", "version of library: "},
                                                         {"prepro_get_branch_name", "git branch: "},
                                                         {"prepro_get_sha", "git sha: "}};
    for (auto [name, prefix] : texts) {
        auto f = sym<Text>(module_, name);
        ASSERT_TRUE(f) << name;
        EXPECT_EQ(std::string(f()).rfind(prefix, 0), 0u) << f();
    }
    EXPECT_EQ(std::string(sym<Text>(module_, "prepro_get_sha")()).size(), std::string("git sha: ").size() + 40);
}

// The gradient binarization takes the zone without a resolution, as the engine binds it.
TEST_F(PreproModule, GradientBinarizationOfAZone)
{
    using Setup = void* (*)(int (*)(void*, int, uint8_t*));
    using Do = int (*)(void*, void*, int, int, int, int, int, int, uint8_t*);
    using DoResolution = int (*)(void*, void*, int, int, int, int, uint8_t*);
    using Upset = int (*)(void*);
    auto setup = sym<Setup>(module_, "bi_setup");
    auto gradl = sym<Do>(module_, "bi_gradl_do");
    auto whole = sym<DoResolution>(module_, "bi_gradl_do_with_resolution");
    auto upset = sym<Upset>(module_, "bi_upset");
    void* record = setup(read_ten);
    ASSERT_NE(record, nullptr);
    std::vector<uint8_t> out(10 * 4, 0xAA);
    ASSERT_EQ(whole(record, nullptr, 1, 10, 10, 300, out.data()), 0);
    EXPECT_EQ(out[0] & 0xF8, 0xF8); // the dark left half is black
    EXPECT_EQ(gradl(record, nullptr, 1, 10, 0, 10, 0, 10, out.data()), 0);
    EXPECT_EQ(gradl(record, nullptr, 1, 10, 0, 11, 0, 10, out.data()), -1); // a zone wider than the image
    EXPECT_EQ(gradl(record, nullptr, 1, 10, 5, 5, 0, 10, out.data()), -1);
    EXPECT_EQ(upset(record), 0);
}

TEST_F(PreproModule, HostAllocatorAndItsRemoval)
{
    using Redefine = void (*)(void* (*)(uint64_t, void* (*)(size_t)));
    using Setup = void* (*)();
    using Upset = int (*)(void*);
    auto redefine = sym<Redefine>(module_, "prepro_redefine_malloc");
    auto setup = sym<Setup>(module_, "tm_setup_mem");
    auto upset = sym<Upset>(module_, "tm_upset");
    ASSERT_TRUE(redefine && setup && upset);
    g_host_allocations = 0;
    redefine(counting_malloc);
    void* tm = setup();
    EXPECT_GT(g_host_allocations, 0);
    upset(tm);
    redefine(nullptr);
    const int before = g_host_allocations;
    tm = setup();
    EXPECT_EQ(g_host_allocations, before);
    upset(tm);
}
