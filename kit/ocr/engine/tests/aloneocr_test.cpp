// The isolated-character entry of the stage table: the template classifier's options by text
// type, and what they change in a reading: accented letters of a dictionary that holds no whole
// template of them are read only when the text type asks for accent analysis. Beside it the
// stage table's other reading of a single shape, a prototype's weight by alphabet.
#include "vek_aloneocr.h"

#include "al_library.h"
#include "vek_stage_defaults.h"

#include "glyph_templates.h"
#include "latin_samples.h"
#include "nn_charset_restrict.h"
#include "nn_classify.h"
#include "nn_dictionary.h"
#include "template_kinds.h"
#include "topology_gen.h"
#include "vek_run_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

namespace
{

TEST(IsolatedCharacter, OptionsFollowTheTextType)
{
    struct Case {
        int type;
        int16_t options, bound, hand;
    };
    // Word 0 of the options, the candidate bound, the hand-printed switch.
    for (const Case& c : { Case { 0, 17, 2, 0 }, Case { 1, 3, 2, 0 }, Case { 17, 3, 2, 0 }, Case { 8, 33, 5, 1 },
             Case { 9, 33, 4, 1 }, Case { 12, 1, 2, 0 }, Case { 15, 1, 4, 0 }, Case { 18, 19, 2, 0 },
             Case { 10, 17, 2, 0 }, Case { 2, 17, 2, 0 }, Case { -1, 17, 2, 0 } }) {
        const stt_oper o = vek_aloneocr_options(c.type);
        EXPECT_EQ(o.options, c.options) << "text type " << c.type;
        EXPECT_EQ(o.nn_bound, c.bound) << "text type " << c.type;
        EXPECT_EQ(o.hand, c.hand) << "text type " << c.type;
        const stt_oper start;
        EXPECT_EQ(o.nn_direct, start.nn_direct);
        EXPECT_EQ(o.char_height, start.char_height);
        EXPECT_EQ(o.max_width, start.max_width);
        EXPECT_EQ(o.dotless, start.dotless);
    }
}

constexpr int DPI = 300;
const std::u16string ACCENTED = u"àâäéèêëîïôöùûüÀÂÄÉÈÊËÎÏÔÖÙÛÜ";
const std::vector<std::string> FONTS { resgen::DEJAVU_SANS, resgen::LIBERATION_SERIF, resgen::LIBERATION_MONO };

// Whole characters, accents cut off their letters and the topology of three fonts, but no whole
// template of an accented letter: only the accent path can read one.
stt_nn* without_accented_templates()
{
    static stt_nn* nn = [] {
        resgen::SampleOptions options;
        options.points = { 8, 10, 12, 14, 16 };
        options.degrade = false;
        resgen::TemplateKinds kinds = resgen::latinTemplates(FONTS, resgen::latinRepertoire() + ACCENTED, options);
        std::erase_if(
            kinds.whole, [](const resgen::CharRecord& t) { return ACCENTED.find(t.code[0]) != std::u16string::npos; });
        static resgen::MemoryContainer m { resgen::container(
            resgen::classifierSections(kinds), resgen::topologySection(resgen::topologyFontSets(FONTS), FONTS)) };
        return nn_init(nullptr, m.name(), resgen::MemoryContainer::open, resgen::MemoryContainer::close,
            resgen::MemoryContainer::read);
    }();
    return nn;
}

// The glyph as the entry takes it: rows of whole bytes, leftmost pixel in the top bit, each row's
// bytes in reverse order.
std::vector<uint8_t> entry_rows(const resgen::InkBitmap& g, int* width)
{
    *width = (g.width + 7) / 8 * 8;
    const int bpr = *width / 8;
    std::vector<uint8_t> bytes(size_t(bpr) * size_t(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
        uint8_t* row = bytes.data() + size_t(y) * size_t(bpr);
        for (int x = 0; x < g.width; ++x)
            if (g.at(x, y))
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
        std::reverse(row, row + bpr);
    }
    return bytes;
}

// Accented letters at sizes the dictionary was not made from, read through the entry with the
// text type's options; a letter and its capital of one shape are one reading.
int read_accented(int textType, int* total)
{
    std::vector<uint8_t> charset(2 * 10144, 0);
    for (char16_t c : resgen::latinRepertoire() + ACCENTED)
        charset[c] = 1;
    stt_nn* nn = nn_clone(nullptr, without_accented_templates());
    EXPECT_NE(nn, nullptr);
    if (!nn)
        return 0;
    EXPECT_EQ(nn_chset(nullptr, nn, charset.data()), 0);
    stt_segocr context;
    context.classifier = nn;
    context.allowed = charset.data();
    context.text_type = textType;
    int right = 0;
    *total = 0;
    for (const std::string& font : FONTS) {
        const resgen::GlyphRenderer r(font);
        for (double pt : { 9.0, 11.0, 13.0 })
            for (char16_t c : ACCENTED) {
                resgen::InkBitmap g;
                if (!r.render(c, pt, DPI, 0.3, 0.3, g))
                    continue;
                int width = 0;
                std::vector<uint8_t> bytes = entry_rows(g, &width);
                int x0 = 0, x1 = 0, y0 = 0, y1 = 0, n = 0;
                uint16_t codes[4] = {};
                uint8_t weights[4] = {};
                EXPECT_EQ(vek_nn_aloneocr(nullptr, &context, nullptr, bytes.data(), g.height, width, 0, &x0, &x1, &y0,
                              &y1, 4, &n, codes, weights),
                    0);
                ++*total;
                const char16_t lower = c < 0xE0 ? char16_t(c + 0x20) : c, upper = c >= 0xE0 ? char16_t(c - 0x20) : c;
                right += n > 0 && (codes[0] == lower || codes[0] == upper) ? 1 : 0;
            }
    }
    nn_clone_destroy(nn);
    return right;
}

TEST(IsolatedCharacter, AccentedLettersAreReadWhereTheTextTypeAnalysesAccents)
{
    ASSERT_NE(without_accented_templates(), nullptr);
    struct Case {
        int type;
        bool accents;
    };
    for (const Case& c : { Case { 0, true }, Case { 18, true }, Case { 1, false }, Case { 12, false } }) {
        int total = 0;
        const int right = read_accented(c.type, &total);
        std::printf("text type %d: %d of %d accented letters read\n", c.type, right, total);
        ASSERT_GT(total, 0);
        if (c.accents)
            EXPECT_GE(right * 100, total * 90) << "text type " << c.type;
        else
            EXPECT_LE(right * 100, total * 10) << "text type " << c.type;
    }
}

// A dictionary of body-text sizes, and the same with the small prints of its faces.
stt_nn* body_text_dictionary(bool smallPrints)
{
    const std::vector<std::string> fonts { resgen::DEJAVU_SANS, resgen::LIBERATION_SERIF };
    resgen::SampleOptions options;
    options.degrade = false;
    if (smallPrints) {
        options.small_points = { 5, 5.5, 6, 6.5, 7 };
        options.small_fonts = { fonts.begin(), fonts.end() };
        options.small_blur = false;
    }
    const resgen::TemplateKinds kinds = resgen::latinTemplates(fonts, resgen::latinRepertoire(), options);
    auto* m = new resgen::MemoryContainer { resgen::container(
        resgen::classifierSections(kinds), resgen::topologySection(resgen::topologyFontSets(fonts), fonts)) };
    static std::vector<std::unique_ptr<resgen::MemoryContainer>> keep;
    keep.emplace_back(m);
    return nn_init(nullptr, m->name(), resgen::MemoryContainer::open, resgen::MemoryContainer::close,
        resgen::MemoryContainer::read);
}

// Small letters 11 to 14 rows high, of a face no template was made from, read alone: the number
// read as themselves, and in `marks` the number read as a mark (neither letter nor digit).
int read_small_letters(stt_nn* dictionary, int* total, int* marks)
{
    std::vector<uint8_t> charset(2 * 10144, 0);
    for (char16_t c : resgen::latinRepertoire())
        charset[c] = 1;
    stt_nn* nn = nn_clone(nullptr, dictionary);
    EXPECT_NE(nn, nullptr);
    if (!nn)
        return 0;
    EXPECT_EQ(nn_chset(nullptr, nn, charset.data()), 0);
    stt_segocr context;
    context.classifier = nn;
    context.allowed = charset.data();
    context.text_type = 0;
    int right = 0;
    *total = *marks = 0;
    const resgen::GlyphRenderer r(resgen::FREE_SERIF);
    for (double pt : { 5.5, 6.0, 6.5 })
        for (char16_t c : std::u16string(u"acemnorsuvwxz")) {
            resgen::InkBitmap g;
            if (!r.render(c, pt, DPI, 0.3, 0.3, g) || g.height < 11 || g.height > 14)
                continue;
            int width = 0;
            std::vector<uint8_t> bytes = entry_rows(g, &width);
            int x0 = 0, x1 = 0, y0 = 0, y1 = 0, n = 0;
            uint16_t codes[4] = {};
            uint8_t weights[4] = {};
            EXPECT_EQ(vek_nn_aloneocr(nullptr, &context, nullptr, bytes.data(), g.height, width, 0, &x0, &x1, &y0, &y1,
                          4, &n, codes, weights),
                0);
            ++*total;
            // A small letter and its capital of one shape (c, o, s, u, v, w, x, z) are one reading.
            right += n > 0 && (codes[0] == c || codes[0] == c - 0x20) ? 1 : 0;
            *marks += n > 0 && codes[0] < 0x80 && !std::isalnum(int(codes[0])) ? 1 : 0;
        }
    nn_clone_destroy(nn);
    return right;
}

// Glyphs under 15 rows are read against the third-size templates: learned from body-text sizes
// alone, those hold marks, and a small a, n or e reads as a degree sign, a quote or an asterisk.
TEST(IsolatedCharacter, SmallLettersAreReadFromTheSmallPrintTemplates)
{
    stt_nn* body = body_text_dictionary(false);
    stt_nn* small = body_text_dictionary(true);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(small, nullptr);
    int total = 0, bodyTotal = 0, marks = 0, bodyMarks = 0;
    const int bodyRight = read_small_letters(body, &bodyTotal, &bodyMarks);
    const int right = read_small_letters(small, &total, &marks);
    std::printf("small letters read: %d of %d with the small prints (%d as marks), %d of %d without (%d as marks)\n",
        right, total, marks, bodyRight, bodyTotal, bodyMarks);
    ASSERT_GT(total, 20);
    EXPECT_GE(right * 100, total * 80);
    EXPECT_GT(right, bodyRight);
    EXPECT_EQ(marks, 0);
    nn_exit(body);
    nn_exit(small);
}

TEST(IsolatedCharacter, StageTableWeighsAPrototypeByAlphabet)
{
    const auto weigh = vek_stages_default().vek_al_pro_weight_alphabet;
    ASSERT_NE(weigh, nullptr);
    stt_al* shapes = alshinit(nullptr);
    ASSERT_NE(shapes, nullptr);
    // A bar 10 rows high with two blank rows above and below, and room for its plane behind it.
    constexpr int ROWS = 14, WIDTH = 8;
    std::vector<uint32_t> bar(2 * ROWS, 0u);
    for (int y = 2; y < ROWS - 2; ++y)
        bar[size_t(y)] = 0x3C000000u;
    // Readings: Cyrillic el (20), Latin n (30).
    const uint16_t readings[] = { 0x043B, u'n' };
    const uint8_t weights[] = { 20, 30 };
    int key = -1;
    ASSERT_EQ(alpradap_s(nullptr, shapes, bar.data(), ROWS, WIDTH, 0, 2, readings, weights, &key), 0);
    struct Case {
        int alphabet, weight;
    };
    for (const Case& c : { Case { 3, 20 }, Case { 1, 30 }, Case { 2, 255 }, Case { 5, 255 } }) {
        int w = -1;
        EXPECT_EQ(weigh(nullptr, shapes, c.alphabet, key, &w), 0);
        EXPECT_EQ(w, c.weight) << "alphabet " << c.alphabet;
    }
    alshquit(nullptr, shapes);
}

} // namespace
