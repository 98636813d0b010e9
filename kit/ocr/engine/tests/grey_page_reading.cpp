#include "grey_page_reading.h"

#include "line_pages.h"
#include "quneocr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>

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

std::u16string read_page(GreyPage& page)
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
        && vekD_set_env_lex(env, zelklex, lexicon) == 0 && vek_set_resolution(env, DPI) == 0
        && vek_set_image_grey(env, GreyPage::read, &page, uint64_t(page.width), uint64_t(page.height)) == 0) {
        EXPECT_EQ(vekZones(env), 0);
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
