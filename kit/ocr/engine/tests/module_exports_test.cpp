// The module, loaded as a host loads it: the vek families resolve, the engine's internals do not.
#include <dlfcn.h>
#include <gtest/gtest.h>

TEST(QuneocrModule, ExportsTheInterfaceFamiliesOnly)
{
    void* module = dlopen(QUNEOCR_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    for (const char* name : {"vekE_logger_create", "vekE_load_ocr", "vekD_load_ocr", "vekD_create_vek", "vekE_create_vek",
                             "vekD_destroy_vek", "vekD_redefine_malloc", "vek_set_image_grey", "vek_set_add_zone",
                             "vekZones", "vekOcr", "vekFreeOutput", "vek_get_zone_first", "vek_get_blob_solution"})
        EXPECT_NE(dlsym(module, name), nullptr) << name;
    for (const char* name : {"do_ocr", "do_binarize", "nn_init", "nnfbread", "errorpath", "vek_stages",
                             "vek_get_zone_coordinates_i", "vek_set_image_crop"})
        EXPECT_EQ(dlsym(module, name), nullptr) << name;
    dlclose(module);
}
