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
#include <map>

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
