// The module loaded as a host loads it: the C interface resolves and finds and straightens a
// photographed page; the module's classes stay inside.
#include "photographed_pages.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

template <class F>
F sym(void* module, const char* name)
{
    return reinterpret_cast<F>(dlsym(module, name));
}

class ImpModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = dlopen(QUNEIMP_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (module_)
            dlclose(module_);
    }
    void* module_ = nullptr;
};

TEST_F(ImpModule, FindsAndStraightensAPageThroughTheLoadedModule)
{
    auto create = sym<void* (*)(int)>(module_, "create_corner_search_enginee");
    auto search = sym<int (*)(void*, const ImageCApi*, ControlPointCorners*)>(module_, "perform_corner_searching");
    auto size = sym<int (*)(const ControlPointCorners*, int*, int*)>(module_, "obtain_output_image_dimension");
    auto warp = sym<int (*)(const ControlPointCorners*, const ImageCApi*, ImageCApi*)>(module_,
                                                                                       "perform_projective_correction");
    auto destroy = sym<void (*)(void*)>(module_, "destroy_corner_search_enginee");
    ASSERT_TRUE(create && search && size && warp && destroy);
    imp_test::PageOptions options;
    options.width = 800;
    options.height = 450;
    imp_test::PhotographedPage page = imp_test::make_photographed_page(6, options);
    ImageCApi record = imp_test::record_of(page.rgb);
    void* engine = create(6);
    ControlPointCorners corners{};
    ASSERT_EQ(search(engine, &record, &corners), 1);
    destroy(engine);
    EXPECT_LE(imp_test::corner_error(imp_test::corners_of(corners), page.corners), 0.01);
    int w = 0, h = 0;
    ASSERT_EQ(size(&corners, &w, &h), 0);
    std::vector<unsigned char> straight(size_t(w) * size_t(h) * 3);
    ImageCApi out{w, h, 0, 0, 3, 0, straight.data()};
    EXPECT_EQ(warp(&corners, &record, &out), 0);
}

TEST_F(ImpModule, InternalsDoNotResolve)
{
    for (const char* name : {"_ZN9geometric20LineSegmentGenerator22generate_line_segmentsERKNS_11ImageObjectIhEERSt6vectorINS_15LineSegmentRectESaIS6_EE",
                             "_ZN7zelkimp15is_valid_recordEPK9ImageCApi", "_ZN6common10BasicImageC2Ev"})
        EXPECT_EQ(dlsym(module_, name), nullptr) << name;
    EXPECT_NE(dlsym(module_, "lsd_create"), nullptr);
    EXPECT_NE(dlsym(module_, "create_blob_calculator"), nullptr);
}

} // namespace
