// A page of words whose letters touch or are broken, in three fonts at 8, 10 and 12 points, read
// by the engine with its shipped dictionary and English lexicon: through the line reader of
// character breaking and composing, and through the least line reader that reads every piece
// of ink as one character. Breaking and composing at least halve the character errors.
#include "grey_page_reading.h"
#include "line_pages.h"
#include "vek_stages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using pagereading::DPI;
constexpr int MARGIN = 150;
constexpr int LINE_GAP = 40;
constexpr int WORDS_A_LINE = 6;
using Page = pagereading::GreyPage;
using pagereading::read_page;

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
