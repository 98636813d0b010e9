// The module, loaded as a host loads it: the vek families and the plain-named formatter and
// sub-engine entries resolve, the engine's internals do not.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

TEST(QuneocrModule, ExportsTheInterfaceFamiliesOnly)
{
    void* module = dlopen(QUNEOCR_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    for (const char* name : {"vekE_logger_create", "vekE_load_ocr", "vekD_load_ocr", "vekD_create_vek", "vekE_create_vek",
                             "vekD_destroy_vek", "vekD_redefine_malloc", "vek_set_image_grey", "vek_set_add_zone",
                             "vekZones", "vekOcr", "vekFreeOutput", "vek_get_zone_first", "vek_get_blob_solution",
                             "vekAutoLang", "vekFormat", "vek_rec", "vek_get_charset_lang", "vek_get_version_number",
                             "vek_get_section_first", "vek_get_pstyle_line_height", "vek_get_blob_language",
                             "vek_get_blob_dir", "vek_get_blob_pentab", "vek_get_number_of_shapes", "vekE_set_env_arabicocr",
                             "vek_set_languages_roviv", "vek_do_extract_zone", "vek_lrn_get_n_index", "do_format",
                             "do_xml_output", "do_xml_output_alts", "load_roviv_library", "free_roviv_library",
                             "load_roviv", "destroy_roviv", "set_env_roviv", "reset_env_roviv",
                             "set_roviv_font_resources", "load_rnn_alphabet_orientation_engine",
                             "set_env_rnn_alphabet_orientation", "destroy_rnn_alphabet_orientation_engine"})
        EXPECT_NE(dlsym(module, name), nullptr) << name;
    for (const char* name : {"do_ocr", "do_binarize", "nn_init", "nnfbread", "errorpath", "vek_stages",
                             "vek_get_zone_coordinates_i", "vek_set_image_crop", "do_autolang", "do_arabicocr_rnn",
                             "do_asianocr", "vek_set_asian", "vek_new_section", "vek_section",
                             "asian_or_only_roviv_loaded", "vek_sg_new_section", "vek_sg_read_one",
                             "vek_sg_get_parag_parent", "vek_asian_get_asianlib", "vek_zones_minimal_no_children"})
        EXPECT_EQ(dlsym(module, name), nullptr) << name;
    dlclose(module);
}

namespace {

uint64_t g_refused = 0;
void* refuse_one_size(uint64_t size, void* (*fallback)(size_t)) { return size == g_refused ? nullptr : fallback(size); }

struct Records {
    std::vector<std::pair<int, std::string>> lines;
    static int deliver(void* ctx, int, int, int code, const char* text)
    {
        static_cast<Records*>(ctx)->lines.emplace_back(code, text ? text : "");
        return 0;
    }
    bool has(int code, const std::string& fragment) const
    {
        for (const auto& [c, t] : lines)
            if (c == code && t.find(fragment) != std::string::npos)
                return true;
        return false;
    }
};

template <class F> F bind(void* module, const char* name) { return reinterpret_cast<F>(dlsym(module, name)); }

} // namespace

// The module's own rule closing runs before zoning; when its working image cannot be had the
// failure is logged and the zoning stops there, and the page is prepared again on the next run.
TEST(QuneocrModule, RuleClosingOutOfMemoryIsLogged)
{
    void* module = dlopen(QUNEOCR_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using LogFn = int (*)(void*, int, int, int, const char*);
    auto loggerCreate = bind<void* (*)(LogFn, void*)>(module, "vekE_logger_create");
    auto loggerDestroy = bind<void (*)(void*)>(module, "vekE_logger_destroy");
    auto create = bind<void* (*)(void*)>(module, "vekE_create_vek");
    auto destroy = bind<int (*)(void*)>(module, "vekD_destroy_vek");
    auto setImage = bind<int (*)(void*, uint8_t*, uint64_t, uint64_t, uint64_t)>(module, "vek_set_image");
    auto halftone = bind<int (*)(void*, uint64_t)>(module, "vek_set_halftone");
    auto filter = bind<int (*)(void*, uint64_t)>(module, "vek_set_gr_filter");
    auto zones = bind<int (*)(void*)>(module, "vekZones");
    auto redefineMalloc = bind<void (*)(void* (*)(uint64_t, void* (*)(size_t)))>(module, "vekD_redefine_malloc");
    ASSERT_TRUE(loggerCreate && loggerDestroy && create && destroy && setImage && halftone && filter && zones &&
                redefineMalloc);

    Records records;
    void* logger = loggerCreate(&Records::deliver, &records);
    void* env = create(logger);
    ASSERT_NE(env, nullptr);
    const int width = 480, height = 200, bytesPerRow = 64;
    std::vector<uint8_t> page(size_t(bytesPerRow) * height, 0);
    for (int x = 40; x < 440; ++x)
        if ((x - 40) % 12 < 10)
            page[size_t(100) * bytesPerRow + x / 8] |= uint8_t(0x80 >> (x % 8));
    ASSERT_EQ(setImage(env, page.data(), width, height, bytesPerRow), 0);
    ASSERT_EQ(halftone(env, 0), 0);
    ASSERT_EQ(filter(env, 0), 0);

    g_refused = uint64_t(height) * bytesPerRow + 4; // a working image of the page's size
    redefineMalloc(refuse_one_size);
    EXPECT_EQ(zones(env), -1);
    redefineMalloc(nullptr);
    EXPECT_TRUE(records.has(145, "Cannot allocate memory."));
    EXPECT_TRUE(records.has(66, "Fail to close interrupted lines."));

    // With memory the page is prepared again and zoned: the dashed rule is a shape of its own.
    records.lines.clear();
    EXPECT_EQ(zones(env), 0);
    EXPECT_FALSE(records.has(66, ""));
    EXPECT_FALSE(records.has(4, "Fail to perform Page Analysis."));

    EXPECT_EQ(destroy(env), 0);
    loggerDestroy(logger);
    // The module stays loaded: its logger registry lives as long as the process.
}
