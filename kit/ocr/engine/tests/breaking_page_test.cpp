// A page of words whose letters touch or are broken, in three fonts at 8, 10 and 12 points, read
// by the engine with its shipped dictionary and English lexicon: through the line reader of
// character breaking and composing, and through the least line reader that reads every piece
// of ink as one character. Breaking and composing at least halve the character errors.
#include "line_pages.h"
#include "quneocr.h"
#include "vek_stages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

extern "C" int vek_set_nb_threads_in_ocr_decision_module(stt_infos* env, uint64_t count);

namespace {

constexpr int DPI = 300;
constexpr int MARGIN = 150;
constexpr int LINE_GAP = 40;
constexpr int WORDS_A_LINE = 6;
constexpr int TEXT_BUFFER = 4096;
constexpr int SEVERITY_ERROR = 192;

struct Page {
    int width = 0, height = 0;
    std::vector<uint8_t> grey; // 0 black .. 255 white
    std::u16string truth;      // the words as set, one space between words and lines
    int row = 0;
    static int read(void* context, int next, unsigned char* out)
    {
        auto* p = static_cast<Page*>(context);
        p->row = next ? p->row + 1 : 0;
        if (p->row < 0 || p->row >= p->height)
            return -1;
        std::memcpy(out, p->grey.data() + size_t(p->row) * size_t(p->width), size_t(p->width));
        return 0;
    }
};

// Lines of up to six words of every case, a line for each run of words in each font and size.
Page page_of_cases()
{
    std::vector<std::unique_ptr<lines::LineBuilder>> rows;
    Page page;
    const auto& words = lines::word_cases();
    for (const std::string& font : lines::fonts())
        for (double points : {8.0, 10.0, 12.0})
            for (size_t first = 0; first < words.size(); first += WORDS_A_LINE) {
                auto line = std::make_unique<lines::LineBuilder>(font, points, DPI);
                for (size_t k = first; k < std::min(words.size(), first + WORDS_A_LINE); ++k) {
                    lines::set_word(*line, words[k]);
                    page.truth += std::u16string(page.truth.empty() ? u"" : u" ") + words[k].word;
                }
                rows.push_back(std::move(line));
            }
    page.width = 2 * MARGIN;
    page.height = 2 * MARGIN;
    for (const auto& r : rows) {
        page.width = std::max(page.width, r->columns() + 2 * MARGIN);
        page.height += r->rows() + LINE_GAP;
    }
    page.grey.assign(size_t(page.width) * size_t(page.height), 255);
    int top = MARGIN;
    for (const auto& r : rows) {
        for (int y = 0; y < r->rows(); ++y)
            for (int x = 0; x < r->columns(); ++x)
                if (r->inked(x, y))
                    page.grey[size_t(top + y) * size_t(page.width) + size_t(MARGIN + x)] = 0;
        top += r->rows() + LINE_GAP;
    }
    return page;
}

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

// The page read by the engine (its decision on `decisionThreads` threads): the words of its
// lines, one space apart.
std::u16string read_page(Page& page, uint64_t decisionThreads = 1)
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
    if (dictionary && lexicon && env && vekD_set_env_ocr(env, dictionary) == 0 &&
        vekD_set_env_lex(env, zelklex, lexicon) == 0 && vek_set_resolution(env, DPI) == 0 &&
        vek_set_nb_threads_in_ocr_decision_module(env, decisionThreads) == 0 &&
        vek_set_image_grey(env, Page::read, &page, uint64_t(page.width), uint64_t(page.height)) == 0) {
        EXPECT_EQ(vekZones(env), 0);
        EXPECT_EQ(vekOcr(env, &output), 0);
        std::vector<wchar_t> buffer(TEXT_BUFFER);
        for (int z = vek_get_zone_first(env); z >= 0; z = vek_get_zone_next(env, z))
            for (int l = vek_get_zone_first_child(env, z); l >= 0; l = vek_get_line_next_in_parent(env, l)) {
                buffer[0] = 0;
                if (vek_get_line_solution(env, l, buffer.data(), TEXT_BUFFER) != 0)
                    continue;
                std::wistringstream words{std::wstring(buffer.data())};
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

TEST(BreakingPage, TouchingAndBrokenLettersHalveTheEnginesCharacterErrors)
{
    if (!fs::exists(lines::shipped_resources() + "/latin.ocr"))
        GTEST_SKIP() << "the engine's resources are not built";
    Page page = page_of_cases();
    const VekStages engine = vek_stages();
    ASSERT_NE(engine.vek_al_line, nullptr) << "the engine reads lines through breaking and composing";
    const std::u16string broken = read_page(page);
    VekStages pieces = engine;
    pieces.vek_al_segocr = nullptr; // the least line reader: every piece of ink one character
    vek_stages_install(pieces);
    page.row = 0;
    const std::u16string whole = read_page(page);
    vek_stages_install(engine);

    const int after = lines::edit_distance(broken, page.truth), before = lines::edit_distance(whole, page.truth);
    std::printf("character errors of %zu characters: %d reading pieces alone (%.1f%%), %d breaking and composing "
                "(%.1f%%)\n",
                page.truth.size(), before, 100.0 * before / double(page.truth.size()), after,
                100.0 * after / double(page.truth.size()));
    EXPECT_LE(2 * after, before);
}

TEST(BreakingPage, ThePageDecidedOnFourThreadsReadsAsOnOne)
{
    if (!fs::exists(lines::shipped_resources() + "/latin.ocr"))
        GTEST_SKIP() << "the engine's resources are not built";
    Page page = page_of_cases();
    const std::u16string one = read_page(page, 1);
    page.row = 0;
    const std::u16string four = read_page(page, 4);
    EXPECT_FALSE(one.empty());
    EXPECT_TRUE(one == four) << "one thread and four read the page apart";
}
