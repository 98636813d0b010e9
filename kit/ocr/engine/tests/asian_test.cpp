#include "fake_stages.h"
#include "log_capture.h"
#include "quneocr.h"

#include <gtest/gtest.h>

#include <libgen.h>
#include <string>

struct vek_asian_library;
extern "C" {
vek_asian_library* vekD_load_asian_library_v1(const char* name, const char* folder);
vek_asian_library* vekE_load_asian_library_v2(const char* name, const char* folder, VekLogger* logger);
vek_asian_library* vekE_load_asian_library_v1(const char* name, const char* folder, VekLogger* logger);
int vekD_free_asian_library(vek_asian_library* library);
void* vekD_load_asian_ocr_v1(vek_asian_library* library, const char* path);
int vekD_destroy_asian_ocr(vek_asian_library* library, void* engine);
int vekD_set_env_asianocr(stt_infos* env, vek_asian_library* library, void* engine);
}

namespace {
int capture(void* ctx, int owner, int severity, int code, const char* text)
{
    return LogCapture::deliver(ctx, owner, severity, code, text);
}
std::string folder_of(const char* path)
{
    std::string copy = path;
    return dirname(copy.data());
}
} // namespace

TEST(AsianLibrary, AbsentBundleIsReportedAndNothingIsLoaded)
{
    LogCapture log;
    VekLogger* logger = vekE_logger_create(capture, &log);
    EXPECT_EQ(vekE_load_asian_library_v2("quneasian215", "/nonexistent", nullptr), nullptr);
    EXPECT_EQ(vekE_load_asian_library_v2("quneasian215", "/nonexistent", logger), nullptr);
    EXPECT_TRUE(log.has(0, "Fail to load Asian OCR V2 library."));
    EXPECT_TRUE(log.has(107, "Fail to load Asian OCR library (v2)."));
    EXPECT_EQ(vekD_load_asian_library_v1("quneasian215", "relative/folder"), nullptr);
    EXPECT_EQ(vekD_free_asian_library(nullptr), -1);
    // A bundle without the version-2 entry points is refused.
    log.records.clear();
    std::string folder = folder_of(FAKE_ASIAN_BUNDLE);
    std::string name = std::string(FAKE_ASIAN_BUNDLE).substr(folder.size() + 1);
    EXPECT_EQ(vekE_load_asian_library_v2(name.c_str(), folder.c_str(), logger), nullptr);
    EXPECT_TRUE(log.has(0, "Fail to get essential functions in Asian OCR V2 library."));
    vekE_logger_destroy(logger);
}

TEST(AsianLibrary, LoadedBundleServesTheAsianPath)
{
    fakes::Installed stages;
    std::string folder = folder_of(FAKE_ASIAN_BUNDLE);
    std::string name = std::string(FAKE_ASIAN_BUNDLE).substr(folder.size() + 1);
    vek_asian_library* library = vekD_load_asian_library_v1(name.c_str(), folder.c_str());
    ASSERT_NE(library, nullptr);
    void* engine = vekD_load_asian_ocr_v1(library, "/res/asian.dat");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(vekD_destroy_asian_ocr(library, nullptr), -1);

    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    ASSERT_EQ(vekD_set_env_asianocr(env, library, engine), 0);
    std::vector<uint8_t> bitmap(size_t(4) * 8, 0);
    vek_set_image(env, bitmap.data(), 8, 8, 4);
    vek_set_script(env, 1);
    void* output = nullptr;
    // The language comes from the bundle; the page reader itself is a stage not in the module.
    EXPECT_EQ(vekOcr(env, &output), -1);
    EXPECT_EQ(env->asian_language, 56);
    vekD_destroy_vek(env);
    EXPECT_EQ(vekD_destroy_asian_ocr(library, engine), 0);
    EXPECT_EQ(vekD_free_asian_library(library), 0);
}
