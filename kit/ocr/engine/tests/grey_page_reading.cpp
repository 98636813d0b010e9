#include "grey_page_reading.h"

#include "line_pages.h"
#include "quneocr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>

extern "C" int vek_set_nb_threads_in_ocr_decision_module(stt_infos* env, uint64_t count);

namespace pagereading
{

namespace
{

constexpr int TEXT_BUFFER = 4096;
constexpr int SEVERITY_ERROR = 192;

void* open_file(const char* name) { return std::fopen(name, "rb"); }
int close_file(void* handle) { return handle ? std::fclose(static_cast<FILE*>(handle)) : -1; }
int read_file(void* handle, void* buffer, int count)
{
    return handle && count >= 0 ? int(std::fread(buffer, 1, size_t(count), static_cast<FILE*>(handle))) : -1;
}

struct Errors {
    std::vector<std::string> texts;
    static int deliver(void* context, int, int severity, int, const char* text)
    {
        if (severity >= SEVERITY_ERROR)
            static_cast<Errors*>(context)->texts.push_back(text ? text : "");
        return 0;
    }
};

} // namespace

namespace
{

// `layout` sets the page's zones (or runs the engine's zoning) before the reading.
template <class Layout>
std::u16string read_with(GreyPage& page, int dpi, uint64_t decisionThreads, Layout layout)
{
    Errors errors;
    VekLogger* logger = vekE_logger_create(Errors::deliver, &errors);
    const std::string folder = lines::shipped_resources();
    stt_ocrenv* dictionary = vekE_load_ocr((folder + "/latin.ocr").c_str(), open_file, close_file, read_file, logger);
    stt_zelklex* zelklex = vekE_load_zelklex("lexicons", nullptr, logger);
    void* lexicon = zelklex ? vekD_load_lex(zelklex, (folder + "/lexicons/eng.zlex").c_str()) : nullptr;
    stt_infos* env = vekE_create_vek(logger);
    std::u16string text;
    void* output = nullptr;
    EXPECT_TRUE(dictionary && lexicon && env);
    if (dictionary && lexicon && env && vekD_set_env_ocr(env, dictionary) == 0
        && vekD_set_env_lex(env, zelklex, lexicon) == 0 && vek_set_resolution(env, uint64_t(dpi)) == 0
        && vek_set_nb_threads_in_ocr_decision_module(env, decisionThreads) == 0
        && vek_set_image_grey(env, GreyPage::read, &page, uint64_t(page.width), uint64_t(page.height)) == 0) {
        layout(env);
        EXPECT_EQ(vekOcr(env, &output), 0);
        std::vector<wchar_t> buffer(TEXT_BUFFER);
        for (int z = vek_get_zone_first(env); z >= 0; z = vek_get_zone_next(env, z))
            for (int l = vek_get_zone_first_child(env, z); l >= 0; l = vek_get_line_next_in_parent(env, l)) {
                buffer[0] = 0;
                if (vek_get_line_solution(env, l, buffer.data(), TEXT_BUFFER) != 0)
                    continue;
                std::wistringstream words { std::wstring(buffer.data()) };
                for (std::wstring w; words >> w;)
                    text += std::u16string(text.empty() ? u"" : u" ") + std::u16string(w.begin(), w.end());
            }
    }
    for (const std::string& e : errors.texts)
        ADD_FAILURE() << e;
    if (env && output)
        vekFreeOutput(env, output);
    if (env)
        vekD_destroy_vek(env);
    if (lexicon)
        vekD_destroy_lex(zelklex, lexicon);
    if (zelklex)
        vekD_free_zelklex(zelklex);
    if (dictionary)
        vekD_destroy_ocr(dictionary);
    if (logger)
        vekE_logger_destroy(logger);
    return text;
}

} // namespace

std::u16string read_page(GreyPage& page, uint64_t decisionThreads)
{
    return read_with(page, DPI, decisionThreads, [](stt_infos* env) { EXPECT_EQ(vekZones(env), 0); });
}

std::u16string read_as_one_line(GreyPage& page, int dpi, int x0, int x1, int y0, int y1)
{
    return read_with(page, dpi, 1, [&](stt_infos* env) {
        uint16_t zone = 0, line = 0;
        const auto w = uint64_t(page.width), h = uint64_t(page.height);
        EXPECT_EQ(vek_set_clear_all_zones(env), 0);
        EXPECT_EQ(vek_set_add_zone(env, 0, 0, &zone), 0);
        EXPECT_EQ(vek_set_add_side(env, zone, 0, 0, w), 0);
        EXPECT_EQ(vek_set_add_side(env, zone, h, 0, w), 0);
        EXPECT_EQ(vek_set_add_line_in_zone(env, zone, &line), 0);
        EXPECT_EQ(vek_set_add_box_in_line(env, line, int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1), 0), 0);
    });
}

int GreyPage::read(void* context, int next, unsigned char* out)
{
    auto* p = static_cast<GreyPage*>(context);
    p->row = next ? p->row + 1 : 0;
    if (p->row < 0 || p->row >= p->height)
        return -1;
    std::memcpy(out, p->grey.data() + size_t(p->row) * size_t(p->width), size_t(p->width));
    return 0;
}

} // namespace pagereading
